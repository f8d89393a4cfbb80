// The query command "查询": rows of the open editor's table by example.
#include "QueryStatement.h"
#include "TMainForm.h"

#include "app/TDM.h"
#include "db/DbError.h"
#include "db/Query.h"
#include "editor/EditorDataSet.h"
#include "editor/TTabulonFrm.h"
#include "platform/ui/UiServices.h"
#include "summaries/conditions/TSetDataBaseFrm.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>

void TMainForm::connectQueryCommand()
{
    if (QToolButton* b = toolButton(QStringLiteral("ViewBtn1")))
        connect(b, &QToolButton::clicked, this, &TMainForm::ViewBtn1Click);
}

void TMainForm::ViewBtn1Click()
{
    TTabulonFrm* e = editor();
    // Nothing to query before the editor has read its fields.
    if (!e || !e->isBuilt())
        return;
    // A filter still waiting for a pause in typing runs now, not over the query's rows.
    e->flushFilter();

    TSetDataBaseFrm conditions(m_dm, this);
    for (int i = 0; i < e->RzComboBox1->count(); ++i)
        conditions.ComboBox1->addItem(e->RzComboBox1->itemText(i));
    ui().showModal(&conditions);

    QueryStatement::Input in;
    in.columnList = e->ColumnList;
    in.table = m_session.CurrentTable;
    in.fieldNames = e->FieldNames;
    in.fieldTypes = e->FieldTypes;
    in.relation = conditions.Relation;
    in.timeCondition = conditions.TimeCondition;
    for (QLineEdit* edit : std::as_const(e->FieldEdits)) {
        if (!edit)
            continue;
        const int k = TTabulonFrm::editIndex(edit);
        const QString type = k >= 0 ? e->FieldTypes.value(k) : QString();
        in.edits.append({TTabulonFrm::labelOf(edit), FieldTypes::match(type), edit->text()});
    }

    m_session.LastQueryCondition.clear();
    const QueryStatement::Result q = QueryStatement::build(in, m_dm.dialect());
    if (q.refused) {
        ui().error(e, q.error);
        return;
    }
    m_session.LastQueryCondition = q.condition;
    if (!q.error.isEmpty()) {
        // The engine cannot compare the text with its field: the query fails as it would at the server.
        e->ADOQuery1->close();
        ui().error(e, q.error);
        return;
    }
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        e->ADOQuery1->open(Query::joinLines(q.lines));
        QApplication::restoreOverrideCursor();
    } catch (const DbError& err) {
        QApplication::restoreOverrideCursor();
        ui().error(e, err.message());
        return;
    }

    // The filter bar is reset without running its filter: the query's rows stay.
    {
        const QSignalBlocker keepRows(e->Edit1);
        RefreshEditorLayout(false, true);
    }
    const int rows = e->ADOQuery1->recordCount();
    e->statusFlash(QStringLiteral("有") + QString::number(qMax(0, rows - 1)) + QStringLiteral("条符合"));
}
