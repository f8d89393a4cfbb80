#pragma once
// The report designer: a modal window over one template file and the data it will print.
// Bands are stacked areas whose items can be moved and resized; fields are dragged from the
// field list into a band; the property panel edits the selection; "保存" writes the template
// back to the file it was loaded from; "预览" shows the report over the current data.

#include "platform/report/ReportPreviewDialog.h"
#include "platform/report/ReportTemplate.h"

#include <QDialog>
#include <QMessageBox>

#include <functional>
#include <memory>

class QAbstractItemModel;
class QAction;
class QGraphicsView;
class QLabel;
class QToolButton;

namespace tabulon::report {

class BandArea;
class DesignerScene;
class FieldListWidget;
class PropertyPanel;

class ReportDesigner : public QDialog {
    Q_OBJECT
public:
    // A missing file opens as a blank report; an unreadable one too, with loadError() set.
    ReportDesigner(const QString &templatePath, QAbstractItemModel *data, QWidget *parent = nullptr);
    ~ReportDesigner() override;

    QString templatePath() const { return m_path; }
    QString loadError() const { return m_loadError; }
    ReportTemplate currentTemplate() const;
    bool isModified() const { return m_modified; }
    bool save(QString *error = nullptr);

    // The preview of the current design over the data (not shown; exec() it).
    std::unique_ptr<ReportPreviewDialog> createPreview();

    DesignerScene *scene() const { return m_scene; }
    FieldListWidget *fieldList() const { return m_fields; }
    // Adds a field item to the selected band (or the detail band, made when missing).
    void addFieldToCurrentBand(const QString &field);
    void addItemOfKind(ItemKind kind);

    // The questions the designer asks; by default Qt's dialogs.
    using GroupFieldChooser = std::function<QString(QWidget *parent, const QStringList &fields)>;
    using ImageFileChooser = std::function<QString(QWidget *parent)>;
    using SaveQuestion = std::function<QMessageBox::StandardButton(QWidget *parent)>;
    using ErrorReporter = std::function<void(QWidget *parent, const QString &message)>;
    using PreviewRunner = std::function<void(ReportPreviewDialog &preview)>;
    void setGroupFieldChooser(GroupFieldChooser chooser) { m_chooseGroupField = std::move(chooser); }
    void setImageFileChooser(ImageFileChooser chooser) { m_chooseImage = std::move(chooser); }
    void setSaveQuestion(SaveQuestion question) { m_askSave = std::move(question); }
    void setErrorReporter(ErrorReporter reporter) { m_reportError = std::move(reporter); }
    void setPreviewRunner(PreviewRunner runner) { m_runPreview = std::move(runner); }

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildUi();
    QWidget *buildToolBar();
    void addBandOfKind(BandKind kind);
    void addGroup();
    void removeSelection();
    void showPreview();
    void updateActions();
    void setModified(bool modified);
    void setZoom(double factor);
    BandArea *targetBand();

    QString m_path;
    QString m_loadError;
    QAbstractItemModel *m_data;
    bool m_modified = false;

    DesignerScene *m_scene;
    QGraphicsView *m_view = nullptr;
    FieldListWidget *m_fields = nullptr;
    PropertyPanel *m_properties = nullptr;
    QLabel *m_status = nullptr;
    QToolButton *m_bandButton = nullptr;
    QList<QPair<BandKind, QAction *>> m_bandActions;
    QAction *m_deleteAction = nullptr;

    GroupFieldChooser m_chooseGroupField;
    ImageFileChooser m_chooseImage;
    SaveQuestion m_askSave;
    ErrorReporter m_reportError;
    PreviewRunner m_runPreview;
};

} // namespace tabulon::report
