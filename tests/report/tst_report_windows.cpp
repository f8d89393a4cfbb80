// The report windows: the designer over a template file and a data model, and the preview.

#include "ReportTestSupport.h"

#include "platform/report/ReportEngine.h"
#include "platform/report/ReportTemplateIo.h"
#include "platform/report/designer/BandArea.h"
#include "platform/report/designer/DesignItem.h"
#include "platform/report/designer/DesignerScene.h"
#include "platform/report/designer/FieldListWidget.h"
#include "platform/report/designer/ReportDesigner.h"
#include "platform/ui/ScriptedUiServices.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrintPreviewWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace tabulon::report;
using namespace reporttest;

// Drives the report designer and preview windows through their named child widgets and actions. A
// ReportDesigner is built over a template path and a loading model, and the tests change it
// through the scene, the property widgets or its actions. After saving, the file is reloaded with
// loadReportTemplate to see what reached disk. ReportPreviewDialog prepares a template over the
// model and is checked through its QPrintPreviewWidget and its export menu. Questions and dialogs
// go through ScriptedUiServices, which supplies scripted answers and records what was shown.
class ReportWindowsTest : public QObject {
    Q_OBJECT

private slots:
    void newDesignStartsFromPageDefaultsAndSavesUnderItsName();
    void damagedTemplateOpensBlankWithItsError();
    void propertyPanelEditsReachTheSavedTemplate();
    void previewShowsTheDesignOverTheData();
    void previewPreparesOnceAndExportsFromItsMenu();
    void closingWithChangesAsksToSave_data();
    void closingWithChangesAsksToSave();
    void groupFieldIsChosenInADialog();

private:
    QString writeListTemplate(const QString &name);
    QTemporaryDir m_dir;
};

// Saves the ungrouped list template under name in m_dir and returns its path; a failure aborts
// with qFatal, because QVERIFY can only be used in a function returning void.
QString ReportWindowsTest::writeListTemplate(const QString &name)
{
    const QString path = m_dir.filePath(name);
    QString error;
    if (!saveReportTemplate(makeListTemplate(false), path, &error)) qFatal("%s", qPrintable(error));
    return path;
}

void ReportWindowsTest::newDesignStartsFromPageDefaultsAndSavesUnderItsName()
{
    const auto model = makeLoadingModel(3);
    // Nothing exists at this path yet, so the designer opens a new design with no load error.
    const QString path = m_dir.filePath(QStringLiteral("新表.fr3"));
    ReportDesigner designer(path, model.get());
    QCOMPARE(designer.objectName(), QStringLiteral("frxDesigner1"));
    QVERIFY(designer.loadError().isEmpty());
    // The field list offers the model's columns in the model's order.
    QCOMPARE(designer.fieldList()->fields(),
             QStringList({QStringLiteral("编号"), QStringLiteral("类别"), QStringLiteral("客户"), QStringLiteral("数量")}));

    // A new design starts from A4 portrait with margins of 10 on every side.
    const PageSettings page = designer.currentTemplate().page;
    QCOMPARE(page.paper, QPageSize::A4);
    QCOMPARE(page.orientation, QPageLayout::Portrait);
    QCOMPARE(page.margins, QMarginsF(10, 10, 10, 10));

    // A field dropped into a band (double-click takes the same way) becomes a field item.
    designer.addFieldToCurrentBand(QStringLiteral("客户"));
    BandArea *detail = designer.scene()->findBand(BandKind::Detail);
    QVERIFY(detail);
    // The drop point (60.2, 1.1) is saved as (60, 1), as the check at the end shows.
    designer.scene()->addFieldItem(detail, QStringLiteral("数量"), QPointF(60.2, 1.1));
    QVERIFY(designer.isModified());

    // Saving clears the modified flag; the reloaded file must equal the designer's template, with
    // one band holding both fields in the order they were added.
    designer.findChild<QAction *>(QStringLiteral("SaveAction"))->trigger();
    QVERIFY(!designer.isModified());
    ReportTemplate saved;
    QString error;
    QVERIFY2(loadReportTemplate(path, &saved, &error), qPrintable(error));
    QCOMPARE(saved, designer.currentTemplate());
    QCOMPARE(saved.bands.size(), 1);
    const QList<ReportItem> items = saved.bands.first().items;
    QCOMPARE(items.size(), 2);
    QCOMPARE(items[0].kind, ItemKind::Field);
    QCOMPARE(items[0].field, QStringLiteral("客户"));
    // A field added this way gets Arial at size 13 with all three font flags off.
    QCOMPARE(items[0].font, (ItemFont {QStringLiteral("Arial"), 13, false, false, false}));
    QCOMPARE(items[1].field, QStringLiteral("数量"));
    QCOMPARE(QPointF(items[1].x, items[1].y), QPointF(60, 1));
}

void ReportWindowsTest::damagedTemplateOpensBlankWithItsError()
{
    const QString path = m_dir.filePath(QStringLiteral("坏.fr3"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The band tag is cut off mid-element, so loading fails.
    file.write("<tabulonReport><band kind=\"detail\"");
    file.close();

    const auto model = makeLoadingModel(3);
    ReportDesigner designer(path, model.get());
    QVERIFY(designer.loadError().contains(path));
    // The load error is shown in the status label, and the designer falls back to the blank
    // template.
    QCOMPARE(designer.findChild<QLabel *>(QStringLiteral("StatusLabel"))->text(), designer.loadError());
    QCOMPARE(designer.currentTemplate(), blankReportTemplate());
}

void ReportWindowsTest::propertyPanelEditsReachTheSavedTemplate()
{
    const auto model = makeLoadingModel(3);
    const QString path = writeListTemplate(QStringLiteral("面板.fr3"));
    ReportDesigner designer(path, model.get());
    QVERIFY(designer.loadError().isEmpty());

    BandArea *header = designer.scene()->findBand(BandKind::PageHeader);
    QVERIFY(header);
    // The title is the header's first item; with only it selected, the property widgets edit that
    // item.
    DesignItem *title = header->designItems().first();
    designer.scene()->clearSelection();
    title->setSelected(true);
    auto *text = designer.findChild<QLineEdit *>(QStringLiteral("PropText"));
    text->setText(QStringLiteral("客户清单"));
    // setText alone doesn't emit textEdited, which Qt only emits for user edits, so the signal is
    // emitted by hand to take the same path as typing.
    emit text->textEdited(text->text());
    designer.findChild<QDoubleSpinBox *>(QStringLiteral("PropWidth"))->setValue(150);

    designer.scene()->clearSelection();
    // With the band selected instead, PropBandHeight edits the band's height.
    header->setSelected(true);
    designer.findChild<QDoubleSpinBox *>(QStringLiteral("PropBandHeight"))->setValue(25);

    QString error;
    QVERIFY2(designer.save(&error), qPrintable(error));
    ReportTemplate saved;
    QVERIFY2(loadReportTemplate(path, &saved, &error), qPrintable(error));
    const ReportBand *savedHeader = saved.band(BandKind::PageHeader);
    QCOMPARE(savedHeader->height, 25.0);
    QCOMPARE(savedHeader->items.first().text, QStringLiteral("客户清单"));
    QCOMPARE(savedHeader->items.first().width, 150.0);
    // The edits change values only, so the band count stays that of the written template.
    QCOMPARE(saved.bands.size(), makeListTemplate(false).bands.size());
}

void ReportWindowsTest::previewShowsTheDesignOverTheData()
{
    const auto model = makeLoadingModel(500);
    ReportDesigner designer(writeListTemplate(QStringLiteral("预览.fr3")), model.get());
    int previewed = 0;
    // The runner replaces showing the preview, and PreviewAction must call it exactly once.
    designer.setPreviewRunner([&previewed](ReportPreviewDialog &preview) {
        preview.show();
        auto *widget = preview.findChild<QPrintPreviewWidget *>();
        QVERIFY(widget);
        // QTRY_COMPARE waits for the widget to lay out its pages; 500 records at forty a page give
        // 13.
        QTRY_COMPARE(widget->pageCount(), 13);
        QCOMPARE(preview.preparedReport().pageCount(), 13);
        ++previewed;
    });
    designer.findChild<QAction *>(QStringLiteral("PreviewAction"))->trigger();
    QCOMPARE(previewed, 1);
}

void ReportWindowsTest::previewPreparesOnceAndExportsFromItsMenu()
{
    const auto model = makeLoadingModel(100);
    int outputs = 0;
    const auto count = [&outputs](const ReportOutputEvent &) { ++outputs; };
    // One plain prepare of the grouped template counts its output events as a baseline.
    ReportEngine::prepare(makeListTemplate(true), model.get(), count);
    const int onePreparation = outputs;
    outputs = 0;

    ReportPreviewDialog preview(makeListTemplate(true), model.get(), count);
    preview.show();
    auto *widget = preview.findChild<QPrintPreviewWidget *>();
    QTRY_COMPARE(widget->pageCount(), 3);
    // The dialog must raise exactly one preparation's worth of events even after it is shown and
    // paginated, so showing it does not prepare the report again.
    QCOMPARE(outputs, onePreparation);

    const QString pdf = m_dir.filePath(QStringLiteral("预览导出.pdf"));
    // The chooser returns the path only for PDF and an empty path for any other format, so the
    // checks below pass only if the menu's first action exports PDF.
    preview.setExportFileChooser([&pdf](QWidget *, ReportExportFormat format) {
        return format == ReportExportFormat::Pdf ? pdf : QString();
    });
    auto *menu = preview.findChild<QMenu *>(QStringLiteral("ExportMenu"));
    QVERIFY(menu);
    menu->actions().first()->trigger();
    const QStringList pages = pdfPages(pdf);
    QCOMPARE(pages.size(), 3);
    QVERIFY(pages.first().contains(QStringLiteral("客户0001")));
}

void ReportWindowsTest::closingWithChangesAsksToSave_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("saved");

    // Yes saves and closes, No closes without saving, and Cancel keeps the window open and writes
    // nothing.
    QTest::newRow("save") << int(UiServices::Answer::Yes) << true << true;
    QTest::newRow("discard") << int(UiServices::Answer::No) << true << false;
    QTest::newRow("stay") << int(UiServices::Answer::Cancel) << false << false;
}

// The question goes through the message seam.
void ReportWindowsTest::closingWithChangesAsksToSave()
{
    QFETCH(int, answer);
    QFETCH(bool, closed);
    QFETCH(bool, saved);

    ScriptedUiServices script;
    script.answers.push_back(UiServices::Answer(answer));
    const auto model = makeLoadingModel(3);
    const QString path = m_dir.filePath(QStringLiteral("关闭.fr3"));
    // Removing the file first makes the existence check depend only on this close.
    QFile::remove(path);
    ReportDesigner designer(path, model.get());
    designer.show();
    // Adding a text item marks the design as modified, which is what makes closing ask.
    designer.addItemOfKind(ItemKind::Text);
    designer.findChild<QAction *>(QStringLiteral("CloseAction"))->trigger();

    // Exactly one question is asked, with Yes, No and Cancel buttons.
    QCOMPARE(script.texts(), QStringList {QStringLiteral("报表格式已修改，是否保存？")});
    QCOMPARE(script.last()->caption, QStringLiteral("提示"));
    QCOMPARE(script.last()->buttons, UiServices::Buttons::YesNoCancel);
    QCOMPARE(designer.isVisible(), !closed);
    QCOMPARE(QFile::exists(path), saved);
}

// The group field is chosen in a small dialog shown through the modal seam.
void ReportWindowsTest::groupFieldIsChosenInADialog()
{
    ScriptedUiServices script;
    QStringList offered;
    // The handler records every field the combo box offers, picks 类别 and accepts; the null checks
    // turn a missing combo box into a failed comparison instead of a crash.
    script.modalHandlers.push_back([&](QDialog *dialog) {
        auto *field = dialog->findChild<QComboBox *>(QStringLiteral("GroupField"));
        for (int i = 0; field && i < field->count(); ++i) offered << field->itemText(i);
        if (field) field->setCurrentText(QStringLiteral("类别"));
        return int(QDialog::Accepted);
    });
    const auto model = makeLoadingModel(3);
    ReportDesigner designer(m_dir.filePath(QStringLiteral("分组.fr3")), model.get());
    designer.findChild<QAction *>(QStringLiteral("AddGroupAction"))->trigger();

    // The dialog is recognised by its object name, and accepting it makes 类别 the template's only
    // group field.
    QCOMPARE(script.shownDialogs, QStringList {QStringLiteral("GroupFieldDialog")});
    QCOMPARE(offered, (QStringList {QStringLiteral("编号"), QStringLiteral("类别"), QStringLiteral("客户"),
                                    QStringLiteral("数量")}));
    QCOMPARE(designer.currentTemplate().groupFields(), QStringList {QStringLiteral("类别")});
}

QTEST_MAIN(ReportWindowsTest)
#include "tst_report_windows.moc"
