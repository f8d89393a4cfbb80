/*
 * A dialog that edits one report template file. The constructor loads the file at m_path, or falls
 * back to a blank template and shows any load error in the status line, then builds the field
 * list, graphics view and property panel around the scene and tracks a modified flag from the
 * scene's modified signal. Toolbar actions add bands, groups and items to targetBand, preview the
 * current template against the data model, and save; done() asks about unsaved changes before
 * closing. Prompts and message boxes go through std::function members initialised to the default
 * helpers below.
 */
#include "platform/report/designer/ReportDesigner.h"

#include "platform/report/ReportTemplateIo.h"
#include "platform/report/designer/BandArea.h"
#include "platform/report/designer/DesignItem.h"
#include "platform/report/designer/DesignerScene.h"
#include "platform/report/designer/FieldListWidget.h"
#include "platform/report/designer/PropertyPanel.h"

#include "platform/ui/UiServices.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace tabulon::report {

namespace {

// The combo is editable so a name not in the list can be typed; OK returns the trimmed text, and
// cancel returns an empty string, which addGroup treats as no choice.
QString defaultChooseGroupField(QWidget *parent, const QStringList &fields)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("GroupFieldDialog"));
    dialog.setWindowTitle(QStringLiteral("添加分组"));
    auto *field = new QComboBox(&dialog);
    field->setObjectName(QStringLiteral("GroupField"));
    field->setEditable(true);
    field->addItems(fields);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto *layout = new QFormLayout(&dialog);
    layout->addRow(QStringLiteral("分组字段"), field);
    layout->addRow(buttons);
    if (ui().showModal(&dialog) != QDialog::Accepted) return QString();
    return field->currentText().trimmed();
}

QString defaultChooseImage(QWidget *parent)
{
    return ui().openFileName(parent, QStringLiteral("选择图片"), QString(),
                             QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp *.gif)"));
}

// Anything other than Yes or No, such as closing the box, becomes Cancel, which done() treats as
// staying in the designer.
QMessageBox::StandardButton defaultAskSave(QWidget *parent)
{
    switch (ui().message(parent, QStringLiteral("报表格式已修改，是否保存？"), QStringLiteral("提示"),
                         UiServices::Buttons::YesNoCancel, UiServices::Icon::Question)) {
    case UiServices::Answer::Yes: return QMessageBox::Yes;
    case UiServices::Answer::No: return QMessageBox::No;
    default: return QMessageBox::Cancel;
    }
}

void defaultReportError(QWidget *parent, const QString &message)
{
    ui().message(parent, message, QStringLiteral("提示"), UiServices::Buttons::Ok, UiServices::Icon::Warning);
}

// Field names are the horizontal header texts in column order; a null model gives an empty list.
QStringList fieldNames(const QAbstractItemModel *model)
{
    QStringList names;
    if (!model) return names;
    for (int column = 0; column < model->columnCount(); ++column) {
        names.append(model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
    }
    return names;
}

// 96 screen pixels per inch over 25.4 mm per inch, about 3.78 pixels per millimetre of scene unit.
constexpr double kScreenPixelsPerMm = 96.0 / 25.4;

} // namespace

ReportDesigner::ReportDesigner(const QString &templatePath, QAbstractItemModel *data, QWidget *parent)
    : QDialog(parent),
      m_path(templatePath),
      m_data(data),
      m_scene(new DesignerScene(this)),
      m_chooseGroupField(defaultChooseGroupField),
      m_chooseImage(defaultChooseImage),
      m_askSave(defaultAskSave),
      m_reportError(defaultReportError),
      m_runPreview([](ReportPreviewDialog &preview) { ui().showModal(&preview); })
{
    setObjectName(QStringLiteral("frxDesigner1"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(1200, 800);

    // The blank template stays unless the file exists and loads; a failed load keeps it and leaves
    // the message in m_loadError.
    ReportTemplate report = blankReportTemplate();
    if (QFile::exists(m_path)) {
        ReportTemplate loaded;
        if (loadReportTemplate(m_path, &loaded, &m_loadError)) report = loaded;
    }
    // The scene is filled before buildUi, so the property panel's first showSelection shows this
    // template's page.
    m_scene->setTemplate(report);

    buildUi();
    m_fields->setFields(fieldNames(m_data));
    m_properties->setFields(fieldNames(m_data));
    if (!m_loadError.isEmpty()) m_status->setText(m_loadError);

    // Connected after setTemplate so loading does not mark the template changed;
    // setModified(false) then sets the clean title.
    connect(m_scene, &DesignerScene::modified, this, [this] { setModified(true); });
    connect(m_scene, &QGraphicsScene::selectionChanged, this, &ReportDesigner::updateActions);
    updateActions();
    setModified(false);
}

ReportDesigner::~ReportDesigner()
{
    // The scene's items go first, quietly, while the panels that listen to it still exist.
    m_scene->blockSignals(true);
    delete m_scene;
}

void ReportDesigner::buildUi()
{
    m_view = new QGraphicsView(m_scene);
    m_view->setObjectName(QStringLiteral("DesignView"));
    m_view->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_view->setDragMode(QGraphicsView::RubberBandDrag);
    m_view->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    m_view->setAcceptDrops(true);
    // Sets the millimetre-to-pixel transform before the first show.
    setZoom(1.0);

    m_fields = new FieldListWidget;
    connect(m_fields, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { addFieldToCurrentBand(item->text()); });
    auto *fieldPane = new QWidget;
    auto *fieldLayout = new QVBoxLayout(fieldPane);
    fieldLayout->setContentsMargins(0, 0, 0, 0);
    fieldLayout->addWidget(new QLabel(QStringLiteral("数据字段")));
    fieldLayout->addWidget(m_fields);

    m_properties = new PropertyPanel(m_scene);
    auto *propertyScroll = new QScrollArea;
    propertyScroll->setWidget(m_properties);
    propertyScroll->setWidgetResizable(true);

    auto *splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(fieldPane);
    splitter->addWidget(m_view);
    splitter->addWidget(propertyScroll);
    // Only the view column stretches with the dialog.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({130, 800, 270});

    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("StatusLabel"));
    m_status->setWordWrap(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(buildToolBar());
    layout->addWidget(splitter, 1);
    layout->addWidget(m_status);
}

QWidget *ReportDesigner::buildToolBar()
{
    auto *bar = new QToolBar;
    bar->setObjectName(QStringLiteral("DesignerToolBar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);

    // Creates a named toolbar action and connects its trigger to the given callable.
    auto action = [this, bar](const char *name, const QString &text, auto slot) {
        QAction *a = bar->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };

    QAction *save = action("SaveAction", QStringLiteral("保存"), [this] {
        QString error;
        if (!this->save(&error)) m_reportError(this, error);
    });
    save->setShortcut(QKeySequence::Save);
    action("PreviewAction", QStringLiteral("预览"), [this] { showPreview(); });
    bar->addSeparator();

    auto *bandMenu = new QMenu(this);
    const BandKind kinds[] = {BandKind::ReportTitle, BandKind::PageHeader, BandKind::ColumnHeader,
                              BandKind::Detail, BandKind::Summary, BandKind::PageFooter};
    for (BandKind kind : kinds) {
        // One action per once-per-report band kind; m_bandActions keeps them so updateActions can
        // disable kinds already present.
        QAction *a = bandMenu->addAction(bandKindCaption(kind), this, [this, kind] { addBandOfKind(kind); });
        a->setObjectName(QStringLiteral("AddBand_") + bandKindKey(kind));
        m_bandActions.append({kind, a});
    }
    bandMenu->addSeparator();
    // The group entry is never disabled; DesignerScene::addGroup refuses duplicates itself.
    bandMenu->addAction(QStringLiteral("分组..."), this, [this] { addGroup(); })
        ->setObjectName(QStringLiteral("AddGroupAction"));
    m_bandButton = new QToolButton;
    m_bandButton->setObjectName(QStringLiteral("AddBandButton"));
    m_bandButton->setText(QStringLiteral("添加带区"));
    m_bandButton->setPopupMode(QToolButton::InstantPopup);
    m_bandButton->setMenu(bandMenu);
    bar->addWidget(m_bandButton);
    bar->addSeparator();

    const struct {
        ItemKind kind;
        const char *name;
    } items[] = {
        {ItemKind::Text, "AddTextAction"}, {ItemKind::Sum, "AddSumAction"},
        {ItemKind::Count, "AddCountAction"}, {ItemKind::Line, "AddLineAction"},
        {ItemKind::Rectangle, "AddRectangleAction"}, {ItemKind::Image, "AddImageAction"},
    };
    for (const auto &entry : items) {
        const ItemKind kind = entry.kind;
        action(entry.name, itemKindCaption(kind), [this, kind] { addItemOfKind(kind); });
    }
    bar->addSeparator();
    m_deleteAction = action("DeleteAction", QStringLiteral("删除"), [this] { removeSelection(); });
    bar->addSeparator();

    auto *zoom = new QComboBox;
    zoom->setObjectName(QStringLiteral("ZoomBox"));
    for (int percent : {50, 75, 100, 150, 200}) zoom->addItem(QStringLiteral("%1%").arg(percent), percent);
    // Index 2 is the 100% entry, set before the connect so it triggers no extra zoom.
    zoom->setCurrentIndex(2);
    connect(zoom, &QComboBox::currentIndexChanged, this,
            [this, zoom] { setZoom(zoom->currentData().toInt() / 100.0); });
    bar->addWidget(zoom);
    bar->addSeparator();
    // Closing goes through reject and so through done(), which asks about unsaved changes.
    action("CloseAction", QStringLiteral("关闭"), [this] { reject(); });
    return bar;
}

ReportTemplate ReportDesigner::currentTemplate() const
{
    return m_scene->toTemplate();
}

bool ReportDesigner::save(QString *error)
{
    // The modified flag clears only after a successful write; on failure the error text comes from
    // saveReportTemplate.
    if (!saveReportTemplate(currentTemplate(), m_path, error)) return false;
    setModified(false);
    m_status->setText(QStringLiteral("已保存到 %1").arg(QFileInfo(m_path).fileName()));
    return true;
}

std::unique_ptr<ReportPreviewDialog> ReportDesigner::createPreview()
{
    // The preview reads the scene's current template rather than the file, so unsaved edits
    // appear.
    return std::make_unique<ReportPreviewDialog>(currentTemplate(), m_data, AfterPrintCallback {}, this);
}

void ReportDesigner::showPreview()
{
    // The preview is destroyed when this method returns, after m_runPreview finishes.
    auto preview = createPreview();
    m_runPreview(*preview);
}

// Target is the selection's band, otherwise the ungrouped Detail band, otherwise a newly added
// Detail band.
BandArea *ReportDesigner::targetBand()
{
    if (BandArea *band = m_scene->currentBand()) return band;
    if (BandArea *detail = m_scene->findBand(BandKind::Detail)) return detail;
    return m_scene->addBand(BandKind::Detail);
}

void ReportDesigner::addFieldToCurrentBand(const QString &field)
{
    BandArea *band = targetBand();
    // The field is placed right of the band's rightmost item at y 1 mm: items ending at 30 and 65
    // mm put it at x 65, and addFieldItem then clamps it into the band.
    double right = 0;
    for (const DesignItem *item : band->designItems()) {
        right = std::max(right, item->item().x + item->item().width);
    }
    m_scene->addFieldItem(band, field, QPointF(right, 1));
}

void ReportDesigner::addItemOfKind(ItemKind kind)
{
    BandArea *band = targetBand();
    ReportItem item;
    item.kind = kind;
    item.x = 0;
    item.y = 1;
    switch (kind) {
    case ItemKind::Text:
        item.text = QStringLiteral("文本");
        break;
    case ItemKind::Sum:
    case ItemKind::Count:
        // Sum and Count take the field selected in the field list, if any; Sum gets number
        // formatting and both are right-aligned.
        if (QListWidgetItem *current = m_fields->currentItem()) item.field = current->text();
        item.format.kind = kind == ItemKind::Sum ? FormatKind::Number : FormatKind::None;
        item.alignment = Qt::AlignRight | Qt::AlignVCenter;
        break;
    case ItemKind::Line:
        // A line is 100 mm long, or the band width if that is narrower.
        item.width = std::min(100.0, band->width());
        item.height = 0;
        break;
    case ItemKind::Rectangle:
        item.width = 40;
        item.height = 10;
        break;
    case ItemKind::Image: {
        const QString path = m_chooseImage(this);
        // Cancelling the file choice adds nothing.
        if (path.isEmpty()) return;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            m_reportError(this, QStringLiteral("无法打开图片“%1”：%2").arg(path, file.errorString()));
            return;
        }
        // The image bytes are embedded in the item rather than its path.
        item.imageData = file.readAll();
        item.width = 30;
        item.height = 20;
        break;
    }
    case ItemKind::Field:
        break;
    }
    // addReportItem grows the band if needed and selects the new item.
    m_scene->addReportItem(band, item);
}

void ReportDesigner::addBandOfKind(BandKind kind)
{
    // Null means the kind was not allowed; a new band becomes the sole selection so the property
    // panel shows it.
    if (BandArea *band = m_scene->addBand(kind)) {
        m_scene->clearSelection();
        band->setSelected(true);
    }
}

void ReportDesigner::addGroup()
{
    const QString field = m_chooseGroupField(this, m_fields->fields());
    if (!field.isEmpty()) m_scene->addGroup(field);
}

void ReportDesigner::removeSelection()
{
    // A single item or any multi-selection removes items only; a lone selected band is removed
    // together with its items.
    if (m_scene->selectedDesignItem() || m_scene->selectedItems().size() > 1) {
        m_scene->removeSelectedItems();
    } else if (BandArea *band = m_scene->currentBand()) {
        m_scene->removeBand(band);
    }
}

void ReportDesigner::updateActions()
{
    // Runs on selection change and on every modified change, so a band action greys out once its
    // band exists.
    for (const auto &[kind, action] : m_bandActions) action->setEnabled(m_scene->canAddBand(kind));
    m_deleteAction->setEnabled(!m_scene->selectedItems().isEmpty());
}

void ReportDesigner::setModified(bool modified)
{
    m_modified = modified;
    updateActions();
    setWindowTitle(QStringLiteral("报表设计 - %1%2").arg(QFileInfo(m_path).fileName(),
                                                       modified ? QStringLiteral(" *") : QString()));
}

void ReportDesigner::setZoom(double factor)
{
    // Uniform scale of pixels per millimetre times zoom: at 150%, 1 mm is about 5.67 pixels.
    m_view->setTransform(QTransform::fromScale(kScreenPixelsPerMm * factor, kScreenPixelsPerMm * factor));
}

void ReportDesigner::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Scroll to the top-left once the dialog is shown.
    m_view->horizontalScrollBar()->setValue(m_view->horizontalScrollBar()->minimum());
    m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->minimum());
}

void ReportDesigner::done(int result)
{
    // Yes saves and closes only if the save succeeds; No closes without saving; any other answer
    // keeps the dialog open.
    if (m_modified) {
        switch (m_askSave(this)) {
        case QMessageBox::Yes: {
            QString error;
            if (!save(&error)) {
                m_reportError(this, error);
                return;
            }
            break;
        }
        case QMessageBox::No:
            break;
        default:
            return;   // stay in the designer
        }
    }
    QDialog::done(result);
}

} // namespace tabulon::report
