/*
 * Builds a three-page stacked editor (page, band, item) bound to one DesignerScene. showSelection
 * chooses the page from the scene's selection; the show methods copy model values into the widgets
 * with m_loading set so their change signals do not echo back, and the apply methods read every
 * widget on a page and write the whole struct back. m_item and m_band name the object being
 * edited; showItem and showBand set one and clear the other, showPage clears both. The scene's
 * itemChanged and bandChanged signals refresh the visible page when the edited object changes.
 */
#include "platform/report/designer/PropertyPanel.h"

#include "platform/report/designer/BandArea.h"
#include "platform/report/designer/DesignItem.h"
#include "platform/report/designer/DesignerScene.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tabulon::report {

namespace {

// Paper sizes offered in the combo; each entry stores its PageSizeId as int, and showPage appends
// any other size found in a template.
const QPageSize::PageSizeId kPapers[] = {QPageSize::A3, QPageSize::A4, QPageSize::A5,
                                         QPageSize::B5, QPageSize::Letter, QPageSize::Legal};

// Spin box from 0 to maximum in 0.5 mm steps with one decimal; callers may change decimals and
// step afterwards, as the line width does.
QDoubleSpinBox *millimetres(const char *name, double maximum)
{
    auto *box = new QDoubleSpinBox;
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(0, maximum);
    box->setDecimals(1);
    box->setSingleStep(0.5);
    box->setSuffix(QStringLiteral(" mm"));
    return box;
}

template <typename W>
W *named(W *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Combo index 0, 1, 2 maps to left, centre, right; any other index, including -1 from an empty
// combo, falls back to left.
Qt::Alignment horizontalAt(int index)
{
    switch (index) {
    case 1: return Qt::AlignHCenter;
    case 2: return Qt::AlignRight;
    default: return Qt::AlignLeft;
    }
}

// Index 0 is top and 2 bottom; anything else, including -1, is vertical centre.
Qt::Alignment verticalAt(int index)
{
    switch (index) {
    case 0: return Qt::AlignTop;
    case 2: return Qt::AlignBottom;
    default: return Qt::AlignVCenter;
    }
}

} // namespace

PropertyPanel::PropertyPanel(DesignerScene *scene, QWidget *parent)
    : QWidget(parent), m_scene(scene)
{
    setObjectName(QStringLiteral("PropertyPanel"));
    // Insertion order fixes the page indexes 0, 1 and 2 that showPage, showBand and showItem pass
    // to setCurrentIndex.
    m_stack = new QStackedWidget(this);
    m_stack->addWidget(buildPagePage());
    m_stack->addWidget(buildBandPage());
    m_stack->addWidget(buildItemPage());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
    layout->addStretch();

    // Only the geometry fields are refreshed on itemChanged, and the band page reloads only for
    // the band it is editing.
    connect(scene, &QGraphicsScene::selectionChanged, this, &PropertyPanel::showSelection);
    connect(scene, &DesignerScene::itemChanged, this, &PropertyPanel::refreshGeometry);
    connect(scene, &DesignerScene::bandChanged, this, [this](BandArea *band) {
        if (band == m_band) showBand(band);
    });
    // Nothing is selected yet, so this normally opens the page settings.
    showSelection();
}

void PropertyPanel::setFields(const QStringList &fields)
{
    // Both combos are editable; putting the old text back after refilling keeps a field name even
    // when it is missing from the new list.
    for (QComboBox *box : {m_field, m_groupField}) {
        const QString current = box->currentText();
        box->clear();
        box->addItems(fields);
        box->setCurrentText(current);
    }
}

QWidget *PropertyPanel::buildPagePage()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    m_title = named(new QLineEdit, "PropReportTitle");
    m_paper = named(new QComboBox, "PropPaper");
    // The PageSizeId stored as item data lets showPage find an entry with findData and applyPage
    // read it with currentData.
    for (QPageSize::PageSizeId id : kPapers) m_paper->addItem(QPageSize::name(id), static_cast<int>(id));
    m_orientation = named(new QComboBox, "PropOrientation");
    m_orientation->addItems({QStringLiteral("纵向"), QStringLiteral("横向")});
    // Margin order left, top, right, bottom matches the QMarginsF built in applyPage and read in
    // showPage.
    const char *names[] = {"PropMarginLeft", "PropMarginTop", "PropMarginRight", "PropMarginBottom"};
    for (int i = 0; i < 4; ++i) m_margins[i] = millimetres(names[i], 100);

    form->addRow(QStringLiteral("报表名称"), m_title);
    form->addRow(QStringLiteral("纸张"), m_paper);
    form->addRow(QStringLiteral("方向"), m_orientation);
    form->addRow(QStringLiteral("左边距"), m_margins[0]);
    form->addRow(QStringLiteral("上边距"), m_margins[1]);
    form->addRow(QStringLiteral("右边距"), m_margins[2]);
    form->addRow(QStringLiteral("下边距"), m_margins[3]);

    // textEdited fires only for user typing, not setText; the other controls' value and index
    // signals also fire on programmatic sets, which is why the apply methods check m_loading.
    connect(m_title, &QLineEdit::textEdited, this, &PropertyPanel::applyPage);
    connect(m_paper, &QComboBox::currentIndexChanged, this, &PropertyPanel::applyPage);
    connect(m_orientation, &QComboBox::currentIndexChanged, this, &PropertyPanel::applyPage);
    for (QDoubleSpinBox *box : m_margins) {
        connect(box, &QDoubleSpinBox::valueChanged, this, &PropertyPanel::applyPage);
    }
    return page;
}

QWidget *PropertyPanel::buildBandPage()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    m_bandKind = named(new QLabel, "PropBandKind");
    m_bandHeight = millimetres("PropBandHeight", 1000);
    m_groupField = named(new QComboBox, "PropGroupField");
    // Editable so a group field not present in the data model can be typed.
    m_groupField->setEditable(true);
    m_startNewPage = named(new QCheckBox(QStringLiteral("每组另起一页")), "PropStartNewPage");
    form->addRow(QStringLiteral("带区"), m_bandKind);
    form->addRow(QStringLiteral("高度"), m_bandHeight);
    form->addRow(QStringLiteral("分组字段"), m_groupField);
    form->addRow(QString(), m_startNewPage);

    connect(m_bandHeight, &QDoubleSpinBox::valueChanged, this, &PropertyPanel::applyBand);
    connect(m_groupField, &QComboBox::currentTextChanged, this, &PropertyPanel::applyBand);
    connect(m_startNewPage, &QCheckBox::toggled, this, &PropertyPanel::applyBand);
    return page;
}

QWidget *PropertyPanel::buildItemPage()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    m_itemKind = named(new QLabel, "PropItemKind");
    m_text = named(new QLineEdit, "PropText");
    m_text->setToolTip(QStringLiteral("可用 [字段名]、[Page]、[TotalPages]、[Date]、[Time]、[Row]、[Count]、[Sum:字段名]"));
    m_field = named(new QComboBox, "PropField");
    m_field->setEditable(true);
    m_fontFamily = named(new QComboBox, "PropFontFamily");
    m_fontFamily->setEditable(true);
    // Editable so a family outside the installed list can still be entered.
    m_fontFamily->addItems(QFontDatabase::families());
    m_fontSize = named(new QSpinBox, "PropFontSize");
    m_fontSize->setRange(1, 400);
    m_fontSize->setSuffix(QStringLiteral(" px"));
    m_bold = named(new QCheckBox(QStringLiteral("粗体")), "PropBold");
    m_italic = named(new QCheckBox(QStringLiteral("斜体")), "PropItalic");
    m_underline = named(new QCheckBox(QStringLiteral("下划线")), "PropUnderline");
    m_hAlign = named(new QComboBox, "PropHAlign");
    m_hAlign->addItems({QStringLiteral("左"), QStringLiteral("中"), QStringLiteral("右")});
    m_vAlign = named(new QComboBox, "PropVAlign");
    m_vAlign->addItems({QStringLiteral("上"), QStringLiteral("中"), QStringLiteral("下")});
    m_wordWrap = named(new QCheckBox(QStringLiteral("自动换行")), "PropWordWrap");
    m_border = named(new QCheckBox(QStringLiteral("边框")), "PropBorder");
    m_format = named(new QComboBox, "PropFormat");
    // Entry order must match FormatKind's integer values, because showItem and applyItem cast
    // between index and enum.
    m_format->addItems({QStringLiteral("无"), QStringLiteral("数字"), QStringLiteral("日期")});
    m_decimals = named(new QSpinBox, "PropDecimals");
    m_decimals->setRange(0, 10);
    m_thousands = named(new QCheckBox(QStringLiteral("千位分隔")), "PropThousands");
    m_datePattern = named(new QLineEdit, "PropDatePattern");
    m_datePattern->setPlaceholderText(QStringLiteral("yyyy-MM-dd"));
    m_color = named(new QLineEdit, "PropColor");
    m_fill = named(new QLineEdit, "PropFill");
    m_fill->setPlaceholderText(QStringLiteral("无"));
    // Line width uses a finer scale than the other spin boxes: two decimals, 0.1 mm steps, up to
    // 20 mm.
    m_lineWidth = millimetres("PropLineWidth", 20);
    m_lineWidth->setDecimals(2);
    m_lineWidth->setSingleStep(0.1);
    m_x = millimetres("PropX", 2000);
    m_y = millimetres("PropY", 2000);
    m_width = millimetres("PropWidth", 2000);
    m_height = millimetres("PropHeight", 2000);

    auto *style = new QWidget;
    auto *styleRow = new QHBoxLayout(style);
    styleRow->setContentsMargins(0, 0, 0, 0);
    styleRow->addWidget(m_bold);
    styleRow->addWidget(m_italic);
    styleRow->addWidget(m_underline);
    auto *options = new QWidget;
    auto *optionRow = new QHBoxLayout(options);
    optionRow->setContentsMargins(0, 0, 0, 0);
    optionRow->addWidget(m_wordWrap);
    optionRow->addWidget(m_border);

    form->addRow(QStringLiteral("项目"), m_itemKind);
    form->addRow(QStringLiteral("文本"), m_text);
    form->addRow(QStringLiteral("字段"), m_field);
    form->addRow(QStringLiteral("字体"), m_fontFamily);
    form->addRow(QStringLiteral("字号"), m_fontSize);
    form->addRow(QString(), style);
    form->addRow(QStringLiteral("水平对齐"), m_hAlign);
    form->addRow(QStringLiteral("垂直对齐"), m_vAlign);
    form->addRow(QString(), options);
    form->addRow(QStringLiteral("格式"), m_format);
    form->addRow(QStringLiteral("小数位"), m_decimals);
    form->addRow(QString(), m_thousands);
    form->addRow(QStringLiteral("日期格式"), m_datePattern);
    form->addRow(QStringLiteral("颜色"), m_color);
    form->addRow(QStringLiteral("填充"), m_fill);
    form->addRow(QStringLiteral("线宽"), m_lineWidth);
    form->addRow(QStringLiteral("左"), m_x);
    form->addRow(QStringLiteral("上"), m_y);
    form->addRow(QStringLiteral("宽"), m_width);
    form->addRow(QStringLiteral("高"), m_height);

    connect(m_text, &QLineEdit::textEdited, this, &PropertyPanel::applyItem);
    connect(m_field, &QComboBox::currentTextChanged, this, &PropertyPanel::applyItem);
    connect(m_fontFamily, &QComboBox::currentTextChanged, this, &PropertyPanel::applyItem);
    connect(m_fontSize, &QSpinBox::valueChanged, this, &PropertyPanel::applyItem);
    // Every item widget triggers applyItem, which rewrites all item fields from the page at once.
    for (QCheckBox *box : {m_bold, m_italic, m_underline, m_wordWrap, m_border, m_thousands}) {
        connect(box, &QCheckBox::toggled, this, &PropertyPanel::applyItem);
    }
    for (QComboBox *box : {m_hAlign, m_vAlign, m_format}) {
        connect(box, &QComboBox::currentIndexChanged, this, &PropertyPanel::applyItem);
    }
    connect(m_decimals, &QSpinBox::valueChanged, this, &PropertyPanel::applyItem);
    for (QLineEdit *edit : {m_datePattern, m_color, m_fill}) {
        connect(edit, &QLineEdit::textEdited, this, &PropertyPanel::applyItem);
    }
    for (QDoubleSpinBox *box : {m_lineWidth, m_x, m_y, m_width, m_height}) {
        connect(box, &QDoubleSpinBox::valueChanged, this, &PropertyPanel::applyItem);
    }
    return page;
}

void PropertyPanel::showSelection()
{
    if (DesignItem *item = m_scene->selectedDesignItem()) {
        showItem(item);
    } else if (BandArea *band = m_scene->currentBand(); band && m_scene->selectedItems().size() == 1) {
        showBand(band);
    } else {
        showPage();
    }
}

void PropertyPanel::showPage()
{
    m_item = nullptr;
    m_band = nullptr;
    m_loading = true;
    const PageSettings &page = m_scene->page();
    m_title->setText(m_scene->title());
    // A paper from a loaded template that kPapers lacks is appended so the combo can show it; the
    // index is then searched again because the entry may be new.
    const int paper = m_paper->findData(static_cast<int>(page.paper));
    if (paper < 0) m_paper->addItem(QPageSize::name(page.paper), static_cast<int>(page.paper));
    m_paper->setCurrentIndex(m_paper->findData(static_cast<int>(page.paper)));
    // Index 1 means landscape, the same mapping applyPage reads back.
    m_orientation->setCurrentIndex(page.orientation == QPageLayout::Landscape ? 1 : 0);
    m_margins[0]->setValue(page.margins.left());
    m_margins[1]->setValue(page.margins.top());
    m_margins[2]->setValue(page.margins.right());
    m_margins[3]->setValue(page.margins.bottom());
    m_loading = false;
    m_stack->setCurrentIndex(0);
}

void PropertyPanel::showBand(BandArea *band)
{
    m_item = nullptr;
    m_band = band;
    m_loading = true;
    const ReportBand &settings = band->settings();
    // Only group bands (not once per report) can edit their group field, and only group headers
    // can start a new page.
    const bool isGroup = !isOncePerReport(settings.kind);
    m_bandKind->setText(bandKindCaption(settings.kind));
    m_bandHeight->setValue(settings.height);
    m_groupField->setCurrentText(settings.groupField);
    m_groupField->setEnabled(isGroup);
    m_startNewPage->setChecked(settings.startNewPage);
    m_startNewPage->setEnabled(settings.kind == BandKind::GroupHeader);
    m_loading = false;
    m_stack->setCurrentIndex(1);
}

void PropertyPanel::showItem(DesignItem *design)
{
    m_item = design;
    m_band = nullptr;
    m_loading = true;
    const ReportItem &item = design->item();
    const bool textual = item.isTextual();
    m_itemKind->setText(itemKindCaption(item.kind));
    m_text->setText(item.text);
    m_text->setEnabled(item.kind == ItemKind::Text);
    m_field->setCurrentText(item.field);
    m_field->setEnabled(item.kind == ItemKind::Field || item.kind == ItemKind::Sum
                        || item.kind == ItemKind::Count);
    m_fontFamily->setCurrentText(item.font.family);
    m_fontSize->setValue(item.font.pixelSize);
    m_bold->setChecked(item.font.bold);
    m_italic->setChecked(item.font.italic);
    m_underline->setChecked(item.font.underline);
    // Decoding mirrors horizontalAt and verticalAt: AlignRight | AlignVCenter gives horizontal
    // index 2 and vertical index 1.
    m_hAlign->setCurrentIndex(item.alignment & Qt::AlignHCenter ? 1 : item.alignment & Qt::AlignRight ? 2 : 0);
    m_vAlign->setCurrentIndex(item.alignment & Qt::AlignTop ? 0 : item.alignment & Qt::AlignBottom ? 2 : 1);
    m_wordWrap->setChecked(item.wordWrap);
    m_border->setChecked(item.border);
    m_format->setCurrentIndex(static_cast<int>(item.format.kind));
    m_decimals->setValue(item.format.decimals);
    m_thousands->setChecked(item.format.thousands);
    m_datePattern->setText(item.format.pattern);
    m_color->setText(item.color.name());
    // An invalid fill shows as empty text, and applyItem turns that text back into an invalid
    // colour.
    m_fill->setText(item.fill.isValid() ? item.fill.name() : QString());
    m_lineWidth->setValue(item.lineWidth);
    // Font and format controls are enabled only when the item reports isTextual().
    for (QWidget *w : std::initializer_list<QWidget *> {m_fontFamily, m_fontSize, m_bold, m_italic,
                                                         m_underline, m_hAlign, m_vAlign, m_wordWrap,
                                                         m_border, m_format, m_decimals, m_thousands,
                                                         m_datePattern}) {
        w->setEnabled(textual);
    }
    m_loading = false;
    // Runs after m_loading is cleared and m_item is set, since refreshGeometry ignores any other
    // item and manages the guard itself.
    refreshGeometry(design);
    m_stack->setCurrentIndex(2);
}

void PropertyPanel::refreshGeometry(DesignItem *design)
{
    // Changes to items other than the one being edited are ignored.
    if (design != m_item) return;
    // The previous guard value is restored rather than cleared, so a call made while applyItem
    // holds m_loading keeps that guard in place.
    const bool wasLoading = m_loading;
    m_loading = true;
    m_x->setValue(design->item().x);
    m_y->setValue(design->item().y);
    m_width->setValue(design->item().width);
    m_height->setValue(design->item().height);
    m_loading = wasLoading;
}

void PropertyPanel::applyItem()
{
    if (m_loading || !m_item) return;
    // Starting from the current item keeps fields without a widget, such as kind, name and image
    // data.
    ReportItem item = m_item->item();
    item.text = m_text->text();
    item.field = m_field->currentText();
    item.font.family = m_fontFamily->currentText();
    item.font.pixelSize = m_fontSize->value();
    item.font.bold = m_bold->isChecked();
    item.font.italic = m_italic->isChecked();
    item.font.underline = m_underline->isChecked();
    item.alignment = horizontalAt(m_hAlign->currentIndex()) | verticalAt(m_vAlign->currentIndex());
    item.wordWrap = m_wordWrap->isChecked();
    item.border = m_border->isChecked();
    item.format.kind = static_cast<FormatKind>(m_format->currentIndex());
    item.format.decimals = m_decimals->value();
    item.format.thousands = m_thousands->isChecked();
    item.format.pattern = m_datePattern->text();
    // Text that does not parse keeps the old colour, so a half-typed value such as "#12" does not
    // replace it.
    if (const QColor c = QColor::fromString(m_color->text()); c.isValid()) item.color = c;
    // The fill has no such check: unparsable text, empty included, stores an invalid colour.
    item.fill = QColor::fromString(m_fill->text());
    item.lineWidth = m_lineWidth->value();
    item.x = m_x->value();
    item.y = m_y->value();
    item.width = m_width->value();
    item.height = m_height->value();
    m_loading = true;   // setItem reports the change back
    m_item->setItem(item);
    // notifyItemChanged leads back to refreshGeometry here, whose spin-box updates the guard keeps
    // from re-entering applyItem.
    m_scene->notifyItemChanged(m_item);
    m_loading = false;
}

void PropertyPanel::applyBand()
{
    if (m_loading || !m_band) return;
    ReportBand settings = m_band->settings();
    const QString oldGroup = settings.groupField;
    settings.height = m_bandHeight->value();
    settings.startNewPage = m_startNewPage->isChecked();
    const QString newGroup = m_groupField->currentText();
    m_loading = true;
    // Renaming applies only to group bands and only to a non-empty, different name; every other
    // band carrying the old field takes the new one, so editing a header from one field to another
    // also moves its footer.
    if (!isOncePerReport(settings.kind) && !newGroup.isEmpty() && newGroup != oldGroup) {
        // Header and footer of a group share its field.
        for (BandArea *band : m_scene->bands()) {
            if (band != m_band && band->settings().groupField == oldGroup) {
                ReportBand partner = band->settings();
                partner.groupField = newGroup;
                band->setSettings(partner);
            }
        }
        settings.groupField = newGroup;
    }
    // Partner bands are changed without notification; notifyBandChanged restacks once for all of
    // them but emits bandChanged only for m_band.
    m_band->setSettings(settings);
    m_scene->notifyBandChanged(m_band);
    m_loading = false;
}

void PropertyPanel::applyPage()
{
    // Title and page are applied separately, each only when it really differs, so a title edit
    // neither restacks nor emits modified twice.
    if (m_loading) return;
    PageSettings page = m_scene->page();
    page.paper = static_cast<QPageSize::PageSizeId>(m_paper->currentData().toInt());
    page.orientation = m_orientation->currentIndex() == 1 ? QPageLayout::Landscape : QPageLayout::Portrait;
    page.margins = QMarginsF(m_margins[0]->value(), m_margins[1]->value(), m_margins[2]->value(),
                             m_margins[3]->value());
    m_loading = true;
    if (m_title->text() != m_scene->title()) m_scene->setTitle(m_title->text());
    if (!(page == m_scene->page())) m_scene->setPage(page);
    m_loading = false;
}

} // namespace tabulon::report
