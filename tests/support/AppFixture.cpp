/*
 * Builds the program for window tests on a database made for the test. The data module is created
 * only when that database opened, and then gets the delivered tables. Either a main window or a
 * test host is then created, and host() hands back whichever exists. The destructor tears them
 * down before the data module.
 */
#include "AppFixture.h"

#include "app/TDM.h"
#include "db/Query.h"
#include "mainwin/TMainForm.h"
#include "platform/ui/ScriptedUiServices.h"
#include "support/TestHost.h"
#include "tabledesign/DeliveredDatabase.h"

AppFixture::AppFixture(Backend backend, bool withMainWindow, const QString& operatorName)
    : m_db(backend)
{
    // The scripted services are created before the early return, so script() works even when the
    // database could not be opened.
    m_script = std::make_unique<ScriptedUiServices>();
    // A database that did not open leaves the data module and both hosts null, so the caller has
    // to check isOpen() (as OPEN_APP_FIXTURE does) before it touches them.
    if (!m_db.isOpen())
        return;
    m_dm = std::make_unique<TDM>(m_db.directory());
    m_dm->useBackend(backend);
    DeliveredDatabase::create(m_dm->connectionName(), m_dm->dialect());
    if (withMainWindow)
        m_form = std::make_unique<TMainForm>(*m_dm);
    else
        m_testHost = std::make_unique<TestHost>(*m_dm);
    host().setOperator(operatorName);
}

void AppFixture::reopenMainForm()
{
    // The name is read before the reset, because once m_form is gone host() would fall through to
    // m_testHost, which is null in this mode.
    const QString operatorName = host().session().OperatorName;
    m_form.reset();
    m_form = std::make_unique<TMainForm>(*m_dm);
    m_form->setOperator(operatorName);
}

AppHost& AppFixture::host()
{
    if (m_form)
        return *m_form;
    return *m_testHost;
}

// The main window and the test host are given *m_dm, so they are destroyed first and neither
// outlives the data module.
AppFixture::~AppFixture()
{
    m_form.reset();
    m_testHost.reset();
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
