/*
 * Builds and runs the program's main window. The constructor reads the Option.ini settings first,
 * because the toolbar, group bar, status bar and menu pages all take their fonts and colours from
 * the fields those settings fill. It then builds the MDI area, toolbar, collapsible left panel,
 * status bar, the menu groups read from the database and the background. Finally it connects the
 * command sets, which find toolbar buttons by object name. Timer1 starts on the first show, and
 * closing asks the exit question unless closeWithoutQuestion was used, writes an exit log row and
 * closes all editors.
 */
#include "TMainForm.h"

#include "app/TDM.h"
#include "app/host/ToolbarCommands.h"
#include "db/DbError.h"
#include "platform/IniFile.h"
#include "platform/desktop/KeyLocks.h"
#include "platform/WinColor.h"
#include "platform/ui/ScreenFit.h"
#include "platform/ui/UiServices.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPainterPath>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Shown in the status bar marquee, which rotates it one character at a time.
const QString kSlogan = QStringLiteral("真诚 共赢 创新 精业");

// Maps toolbar button object names to the style's standard icons. Any name not listed gets
// SP_FileIcon.
QIcon iconFor(const QString& name, QStyle* style)
{
    static const QHash<QString, QStyle::StandardPixmap> map{
        {QStringLiteral("BtnSecurity"), QStyle::SP_DialogYesButton},
        {QStringLiteral("FirstRecordBtn"), QStyle::SP_MediaSkipBackward},
        {QStringLiteral("PreviousRecordBtn1"), QStyle::SP_MediaSeekBackward},
        {QStringLiteral("NextRecordBtn1"), QStyle::SP_MediaSeekForward},
        {QStringLiteral("LastRecordBtn1"), QStyle::SP_MediaSkipForward},
        {QStringLiteral("EditBtn1"), QStyle::SP_FileDialogNewFolder},
        {QStringLiteral("RecycleBtn1"), QStyle::SP_DialogDiscardButton},
        {QStringLiteral("BtnRecycle"), QStyle::SP_TrashIcon},
        {QStringLiteral("SaveBtn1"), QStyle::SP_DialogSaveButton},
        {QStringLiteral("ViewBtn1"), QStyle::SP_FileDialogContentsView},
        {QStringLiteral("BtnViewList"), QStyle::SP_FileDialogDetailedView},
        {QStringLiteral("ExportBtn1"), QStyle::SP_ArrowUp},
        {QStringLiteral("BtnViewIcons"), QStyle::SP_ArrowDown},
        {QStringLiteral("PrintBtn1"), QStyle::SP_FileIcon},
        {QStringLiteral("BtnPrintPreview"), QStyle::SP_FileDialogInfoView},
        {QStringLiteral("BtnRefresh"), QStyle::SP_BrowserReload},
        {QStringLiteral("HelpBtn1"), QStyle::SP_DialogHelpButton},
        {QStringLiteral("BtnExit"), QStyle::SP_DialogCloseButton},
    };
    return style->standardIcon(map.value(name, QStyle::SP_FileIcon));
}

// The program's own mouse cursor: a slim blue arrow.
QCursor programCursor()
{
    // The 32x32 pixmap starts transparent, so only the arrow shows. The hotspot (1,1) is the
    // arrow's tip, where the path begins.
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath arrow;
    arrow.moveTo(1, 1);
    arrow.lineTo(1, 22);
    arrow.lineTo(7, 17);
    arrow.lineTo(11, 26);
    arrow.lineTo(14, 25);
    arrow.lineTo(10, 16);
    arrow.lineTo(17, 16);
    arrow.closeSubpath();
    p.fillPath(arrow, QColor(0x1E, 0x5A, 0xC8));
    p.setPen(QPen(Qt::white, 1.2));
    p.drawPath(arrow);
    return QCursor(pm, 1, 1);
}

// A top-to-bottom gradient, from a to b, for use in style sheets.
QString gradientCss(const QColor& a, const QColor& b)
{
    return QStringLiteral("qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2)").arg(a.name(), b.name());
}

} // namespace

TMainForm::TMainForm(TDM& dm, QWidget* parent) : QMainWindow(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("MainForm"));
    // Global hot keys are registered by the hot-key service when it is installed.
    const MainSettings s = MainSettings::read(m_dm.appFile(QStringLiteral("\\Option.ini")), m_dm.AppDir);
    // This must come before the widgets are built, since createToolbar, createLeftPanel,
    // createStatusBar and BuildMenuTree read the colours and fonts it sets.
    applySettings(s);
    setWindowTitle(TitleText);

    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("MdiArea"));
    createToolbar();
    auto* centre = new QWidget(this);
    auto* row = new QHBoxLayout(centre);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // This creates m_leftPanel, which is null until then.
    createLeftPanel();
    row->addWidget(m_leftPanel);
    auto* collapse = new QToolButton(centre);
    collapse->setObjectName(QStringLiteral("RzSizePanel1HotSpot"));
    collapse->setArrowType(Qt::LeftArrow);
    collapse->setAutoRaise(true);
    collapse->setFixedWidth(10);
    collapse->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // Toggles the left panel and points the arrow the way the next click will move it. GroupOpen
    // then puts focus back into the open editor.
    connect(collapse, &QToolButton::clicked, this, [this, collapse] {
        const bool show = !m_leftPanel->isVisible();
        m_leftPanel->setVisible(show);
        collapse->setArrowType(show ? Qt::LeftArrow : Qt::RightArrow);
        GroupOpen();
    });
    row->addWidget(collapse);
    row->addWidget(m_mdi, 1);
    setCentralWidget(centre);
    createStatusBar();

    // This needs m_groupBar, which createLeftPanel made.
    BuildMenuTree();
    applyBackground(s);
    setCursor(programCursor());

    // Configured here but started only on the first show, so no Timer1Timer tick runs before the
    // window appears.
    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setInterval(1000);
    connect(m_timer1, &QTimer::timeout, this, &TMainForm::Timer1Timer);
    // These connect* calls look up toolbar buttons by object name, so they must follow
    // createToolbar.
    connectUserCommands();
    connectPrintCommands();
    connectHotKeys();
    connectRecordCommands();
    connectQueryCommand();
    connectExportImportCommands();
    // Maximised, and as large as the screen also where no window manager maximises it.
    ScreenFit::maximize(this);
}

TMainForm::~TMainForm() = default;

void TMainForm::applySettings(const MainSettings& s)
{
    // The window font is always bold, whatever the settings say.
    WindowFont = QFont(s.fontName, s.fontSize);
    WindowFont.setBold(true);
    WindowFontColor = WinColor::toQColor(s.fontColor);
    WindowColor = WinColor::toQColor(s.backdropColor);
    ToolbarBeginColor = WinColor::toQColor(s.beginColor);
    ToolbarEndColor = WinColor::toQColor(s.endColor);
    ShutdownEnabled = s.shutdownEnabled;
    ShutdownTime = s.shutdownTime;
    TitleText = s.titleText;
    // These copies are what look() hands to the program's other windows.
    m_session.RecentRowCount = s.recentRowCount;
    m_look.fontName = s.fontName;
    m_look.fontSize = s.fontSize;
    m_look.fontColor = WindowFontColor;
    m_look.windowColor = WindowColor;
    setFont(WindowFont);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, WindowFontColor);
    pal.setColor(QPalette::Window, WindowColor);
    setPalette(pal);
    // The check box does not exist yet; createToolbar applies this value when it builds it.
    m_autoClearInitial = s.clearScreen;
    m_globalHotKeys = s.globalHotKeys;
}

void TMainForm::createToolbar()
{
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("RzToolbar1"));
    m_toolbar->setMovable(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolbar->setIconSize(QSize(20, 20));
    QFont f = font();
    f.setPixelSize(11);
    f.setBold(true);
    m_toolbar->setFont(f);
    m_toolbar->setStyleSheet(QStringLiteral("QToolBar#RzToolbar1 { background: %1; border-top: 2px solid #87CEEB; }")
                                 .arg(gradientCss(ToolbarBeginColor, ToolbarEndColor)));
    // One button per toolbar command. Its object name is how toolButton and the connect* functions
    // find it later.
    for (const ToolbarCommand& c : toolbarCommands()) {
        auto* b = new QToolButton(m_toolbar);
        b->setObjectName(c.objectName);
        b->setText(c.caption);
        b->setToolTip(c.hint);
        b->setStatusTip(c.hint);
        b->setIcon(iconFor(c.objectName, style()));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setAutoRaise(true);
        // Captions longer than two characters get 50 pixels, others 41. For example, "打印预览" gets
        // 50 and "保存" gets 41.
        b->setFixedSize(c.caption.size() > 2 ? 50 : 41, 40);
        m_toolbar->addWidget(b);
    }
    // Only the exit button is connected here. The connect* functions called from the constructor
    // wire the rest.
    connect(toolButton(QStringLiteral("BtnExit")), &QToolButton::clicked, this, &TMainForm::BtnExitClick);
    // The expanding spacer pushes the auto-clear box to the toolbar's right end.
    auto* spacer = new QWidget(m_toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolbar->addWidget(spacer);
    m_autoClear = new QCheckBox(QStringLiteral("自动清屏    "), m_toolbar);
    m_autoClear->setObjectName(QStringLiteral("RzCheckBox1"));
    // Right-to-left places the box after its text. The caption's trailing spaces keep it off the
    // text.
    m_autoClear->setLayoutDirection(Qt::RightToLeft);
    m_autoClear->setChecked(m_autoClearInitial);
    // clicked fires only on user clicks, not on setChecked, so only a user change is written to
    // Option.ini.
    connect(m_autoClear, &QCheckBox::clicked, this, &TMainForm::RzCheckBox1Click);
    m_toolbar->addWidget(m_autoClear);
    addToolBar(Qt::TopToolBarArea, m_toolbar);
}

QToolButton* TMainForm::toolButton(const QString& objectName) const
{
    // Returns null before the toolbar exists or for an unknown name.
    return m_toolbar ? m_toolbar->findChild<QToolButton*>(objectName) : nullptr;
}

bool TMainForm::autoClear() const
{
    return m_autoClear && m_autoClear->isChecked();
}

void TMainForm::createLeftPanel()
{
    m_leftPanel = new QWidget(this);
    m_leftPanel->setObjectName(QStringLiteral("RzSizePanel1"));
    m_leftPanel->setFixedWidth(193);
    auto* v = new QVBoxLayout(m_leftPanel);
    v->setContentsMargins(0, 0, 0, 0);
    m_groupBar = new QToolBox(m_leftPanel);
    m_groupBar->setObjectName(QStringLiteral("RzGroupBar1"));
    m_groupBar->setStyleSheet(QStringLiteral("QToolBox#RzGroupBar1 { background: %1; }").arg(ToolbarBeginColor.name()));
    // Switching groups returns focus to the open editor's Edit1 box, if there is one.
    connect(m_groupBar, &QToolBox::currentChanged, this, &TMainForm::GroupOpen);
    v->addWidget(m_groupBar);
}

void TMainForm::BuildMenuTree()
{
    // Any groups returned are built even when an error came back. The error is kept for
    // menuError() and shown after building.
    const MenuTree::Result menu = MenuTree::read(m_dm.connectionName(), m_dm.dialect());
    m_menuError = menu.error;
    const QString captionCss =
        QStringLiteral("QToolBox#RzGroupBar1::tab { min-height: 30px; color: #008000; font-weight: bold; background: %1; }")
            .arg(gradientCss(ToolbarBeginColor, ToolbarEndColor));
    // Appended so that the background set in createLeftPanel is kept.
    m_groupBar->setStyleSheet(m_groupBar->styleSheet() + captionCss);
    for (const MenuGroup& g : menu.groups) {
        auto* page = new QWidget(m_groupBar);
        page->setObjectName(QStringLiteral("Group_") + g.caption);
        page->setFont(WindowFont);
        page->setAutoFillBackground(true);
        QPalette pal = page->palette();
        pal.setColor(QPalette::Window, WindowColor);
        page->setPalette(pal);
        auto* v = new QVBoxLayout(page);
        v->setContentsMargins(6, 6, 6, 6);
        v->setSpacing(2);
        for (const QString& caption : g.items) {
            auto* item = new QToolButton(page);
            item->setObjectName(QStringLiteral("Item_") + caption);
            item->setText(caption);
            item->setAutoRaise(true);
            item->setIcon(style()->standardIcon(QStyle::SP_FileDialogListView));
            item->setIconSize(QSize(24, 24));
            item->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            item->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            item->setStyleSheet(QStringLiteral("QToolButton { color: %1; text-align: left; } QToolButton:hover { color: #FF0000; }")
                                    .arg(WindowFontColor.name()));
            // The caption is captured by value. Clicks that come before setItemHandler is called
            // are dropped.
            connect(item, &QToolButton::clicked, this, [this, caption] {
                if (m_itemHandler)
                    m_itemHandler(caption);
            });
            v->addWidget(item);
        }
        v->addStretch(1);
        m_groupBar->addItem(page, g.caption);
        // MenuGroups keeps the pages in menu order. menuGroupCaptions and setMenuGroupShown work
        // from it.
        MenuGroups << page;
    }
    if (!m_menuError.isEmpty())
        ui().error(this, m_menuError);
}

void TMainForm::applyBackground(const MainSettings& s)
{
    // With backdropOnly, or when the picture cannot be read, the plain window colour is used. An
    // unreadable picture is also reported.
    if (s.backdropOnly) {
        m_mdi->setBackground(WindowColor);
        return;
    }
    QImageReader reader(s.picturePath);
    const QImage image = reader.read();
    if (image.isNull()) {
        m_mdi->setBackground(WindowColor);
        ui().error(this, QStringLiteral("无法读取背景图片“%1”：%2").arg(s.picturePath, reader.errorString()));
        return;
    }
    m_mdi->setBackground(QBrush(image));
}

void TMainForm::createStatusBar()
{
    auto* bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setStyleSheet(QStringLiteral("QStatusBar#StatusBar1 { background: %1; }").arg(gradientCss(ToolbarBeginColor, ToolbarEndColor)));
    // Adds fixed-width labels left to right, so the call order sets the pane order: marquee,
    // operator, key panes, clock.
    auto pane = [bar](const QString& name, int width, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
        auto* l = new QLabel(bar);
        l->setObjectName(name);
        l->setFixedWidth(width);
        l->setAlignment(align);
        bar->addWidget(l);
        return l;
    };
    m_marquee = pane(QStringLiteral("RzMarqueeStatus1"), 161);
    QFont mf = m_marquee->font();
    mf.setBold(true);
    m_marquee->setFont(mf);
    m_marquee->setStyleSheet(QStringLiteral("color: %1;").arg(WinColor::toQColor(4227327).name()));
    m_marquee->setText(kSlogan);
    m_operatorPane = pane(QStringLiteral("RzFieldStatus3"), 152);
    m_operatorPane->setText(QStringLiteral("当前操作人:"));   // nobody until the first login
    createKeyPanes(bar);
    m_clockPane = pane(QStringLiteral("RzClockStatus1"), 205);
    setStatusBar(bar);

    // Ticks every second. The direct call at the end fills the clock and key panes before the
    // first tick.
    m_clock = new QTimer(this);
    connect(m_clock, &QTimer::timeout, this, &TMainForm::updateClockAndKeys);
    m_clock->start(1000);
    m_marqueeScroll = new QTimer(this);
    connect(m_marqueeScroll, &QTimer::timeout, this, [this] {
        // The slogan is 11 characters; with eight spaces padded has 19, and the offset cycles 0 to
        // 18. At offset 1 the first character moves to the end.
        const QString padded = kSlogan + QStringLiteral("        ");
        m_marqueeOffset = (m_marqueeOffset + 1) % padded.size();
        m_marquee->setText(padded.mid(m_marqueeOffset) + padded.left(m_marqueeOffset));
    });
    m_marqueeScroll->start(300);
    updateClockAndKeys();
}

void TMainForm::updateClockAndKeys()
{
    // The year has two digits, so 2025 shows as 25年.
    m_clockPane->setText(QDateTime::currentDateTime().toString(QStringLiteral("yy年MM月dd日  HH时mm分ss秒")));
    updateKeyPanes();
}

void TMainForm::setOperator(const QString& name)
{
    // This name is what later log rows (switch user, exit) record as the operator.
    m_session.OperatorName = name;
    m_operatorPane->setText(QStringLiteral("当前操作人:") + name);
}

void TMainForm::GroupOpen()
{
    // Does nothing without an open editor. Otherwise it focuses the child named Edit1 of the
    // current subwindow's widget.
    if (m_mdi->subWindowList().isEmpty())
        return;
    if (QWidget* editor = m_mdi->currentSubWindow() ? m_mdi->currentSubWindow()->widget() : nullptr)
        if (QWidget* box = editor->findChild<QWidget*>(QStringLiteral("Edit1")))
            box->setFocus();
}

void TMainForm::RzCheckBox1Click()
{
    // Writes the setting and flushes at once. On failure the error is shown, but the box stays as
    // the user left it.
    IniFile ini(m_dm.appFile(QStringLiteral("\\Option.ini")));
    ini.writeBool(QStringLiteral("ClearScreen"), QStringLiteral("ClearScreen"), m_autoClear->isChecked());
    QString error;
    if (!ini.flush(&error))
        ui().error(this, error);
}

void TMainForm::BtnExitClick()
{
    close();
}

void TMainForm::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    // showEvent runs on every show, for example after restoring from minimised, so the login and
    // the Timer1 start happen only once.
    if (m_shown)
        return;
    m_shown = true;
    emit firstShown();   // the login dialog is shown from here
    m_timer1->start();
}

void TMainForm::closeEvent(QCloseEvent* e)
{
    // closeWithoutQuestion sets m_closing, which skips the question. Any answer but Ok ignores the
    // event, so the window stays open.
    if (!m_closing) {
        const auto answer = ui().message(this, QStringLiteral("您确实要退出本系统吗？"), QStringLiteral("提示！"),
                                         UiServices::Buttons::OkCancel, UiServices::Icon::Information);
        if (answer != UiServices::Answer::Ok) {
            e->ignore();
            return;
        }
    }
    // Stopped first, so that no tick runs while closing. A failed log write is reported but does
    // not stop the close, and m_quiet skips the log row altogether.
    m_timer1->stop();
    if (!m_quiet) try {
        m_dm.WriteLog(m_session.OperatorName, QStringLiteral("退出"), QString());
    } catch (const DbError& err) {
        ui().error(this, err.message());
    }
    m_mdi->closeAllSubWindows();
    e->accept();
}
