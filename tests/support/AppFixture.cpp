#include "AppFixture.h"

#include "app/TDM.h"
#include "db/Query.h"
#include "mainwin/TMainForm.h"
#include "platform/ui/ScriptedUiServices.h"
#include "tabledesign/DeliveredDatabase.h"

AppFixture::AppFixture(Backend backend, bool withMainWindow, const QString& operatorName)
    : m_db(backend)
{
    m_script = std::make_unique<ScriptedUiServices>();
    if (!m_db.isOpen())
        return;
    m_dm = std::make_unique<TDM>(m_db.directory());
    m_dm->useBackend(backend);
    DM = m_dm.get();
    DeliveredDatabase::create(m_dm->connectionName(), m_dm->dialect());
    if (withMainWindow) {
        m_form = std::make_unique<TMainForm>();
        m_form->setOperator(operatorName);
    }
}

AppFixture::~AppFixture()
{
    m_form.reset();
    if (DM == m_dm.get())
        DM = nullptr;
    m_dm.reset();
}

int AppFixture::logRows(const QString& operationType)
{
    Query q(m_dm->connectionName());
    q.setSql(QStringLiteral("select count(*) from Bd_系统日志 where 操作类型=:A"));
    q.setParam(QStringLiteral("A"), operationType);
    q.open();
    return q.value(0).toInt();
}
