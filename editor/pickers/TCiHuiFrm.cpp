/*
 * Shows a word list with its codes in a grid and lets the user choose a word or, when allowed,
 * edit the list in place. VocabularyModel holds the rows and writes each change to the database,
 * and the dialog decides when that happens. A row is posted when the current row moves away from
 * it, before choosing, inserting and closing, and by the navigator's store button. The opener's
 * Statement, StartCode and EditingAllowed are read only in FormShow on the first show, so they
 * must be set before the dialog is shown. Database errors are shown through ui().error rather than
 * passed on.
 */
#include "TCiHuiFrm.h"

#include "KeyPreview.h"
#include "VocabularyModel.h"
#include "app/TDM.h"
#include "app/look/CommonLook.h"
#include "db/DbError.h"
#include "platform/ui/UiServices.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

TCiHuiFrm::TCiHuiFrm(const TDM& dm, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CiHuiFrm"));
    resize(468, 380);

    ADOQuery1 = new VocabularyModel(dm.connectionName(), this);
    ADOQuery1->setObjectName(QStringLiteral("ADOQuery1"));

    DBGridEh1 = new QTableView(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->verticalHeader()->setDefaultSectionSize(20);
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->setSelectionMode(QAbstractItemView::SingleSelection);
    // Editing stays off until FormShow has given the grid its model and opens it to typing and F2.
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);

    RzDBNavigator2 = new QWidget(this);
    RzDBNavigator2->setObjectName(QStringLiteral("RzDBNavigator2"));
    auto* navRow = new QHBoxLayout(RzDBNavigator2);
    navRow->setContentsMargins(0, 0, 0, 0);
    navRow->setSpacing(0);
    // Each navigator button pairs an object name, a symbol and a tooltip with the member slot it
    // calls.
    const struct {
        const char* name;
        const char* text;
        const char* hint;
        void (TCiHuiFrm::*slot)();
    } buttons[] = {{"Insert", "+", "添加", &TCiHuiFrm::insertRow},
                   {"Delete", "−", "删除", &TCiHuiFrm::deleteRow},
                   {"Post", "✓", "存盘", &TCiHuiFrm::postRow},
                   {"Cancel", "✗", "放弃", &TCiHuiFrm::cancelRow}};
    for (const auto& b : buttons) {
        auto* btn = new QToolButton(RzDBNavigator2);
        btn->setObjectName(QString::fromLatin1(b.name));
        btn->setText(QString::fromUtf8(b.text));
        btn->setToolTip(QString::fromUtf8(b.hint));
        btn->setAutoRaise(true);
        connect(btn, &QToolButton::clicked, this, b.slot);
        navRow->addWidget(btn);
    }
    navRow->addStretch(1);

    RzBitBtn2 = new QPushButton(QStringLiteral("选择"), this);
    RzBitBtn2->setObjectName(QStringLiteral("RzBitBtn2"));
    RzBitBtn2->setAutoDefault(false);
    RzBitBtn1 = new QPushButton(QStringLiteral("关闭(&C)"), this);
    RzBitBtn1->setObjectName(QStringLiteral("RzBitBtn1"));
    RzBitBtn1->setAutoDefault(false);

    auto* left = new QVBoxLayout;
    left->addWidget(DBGridEh1, 1);
    left->addWidget(RzDBNavigator2);
    auto* right = new QVBoxLayout;
    right->addWidget(RzBitBtn2);
    right->addWidget(RzBitBtn1);
    right->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(right);

    connect(RzBitBtn2, &QPushButton::clicked, this, &TCiHuiFrm::RzBitBtn2Click);
    connect(RzBitBtn1, &QPushButton::clicked, this, &TCiHuiFrm::RzBitBtn1Click);
    connect(DBGridEh1, &QTableView::doubleClicked, this, &TCiHuiFrm::DBGridEh1DblClick);

    // Key presses reach FormKeyPress through KeyPreview, which is how Enter chooses the current
    // row.
    new KeyPreview(this, [this](QKeyEvent* e) { return FormKeyPress(e); });
}

TCiHuiFrm::~TCiHuiFrm() = default;

void TCiHuiFrm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // m_shown makes FormShow run on the first show only; later shows of the same dialog keep the
    // rows and edits as they are.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TCiHuiFrm::FormShow()
{
    // Result starts as the starting code, so a dialog closed without choosing hands that code
    // back.
    Result = StartCode;
    RzDBNavigator2->setVisible(EditingAllowed);
    try {
        // A failed open is reported and the dialog still opens with whatever rows the model holds.
        ADOQuery1->open(Statement);
    } catch (const DbError& e) {
        ui().error(this, e.message());
    }
    StyleGrid(DBGridEh1);
    setGridModel(DBGridEh1, ADOQuery1);
    // Connected after setGridModel so that it follows the selection model of the model the grid
    // now shows.
    connect(DBGridEh1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                const int prev = previous.isValid() ? gridSourceRow(DBGridEh1, previous.row()) : -1;
                const int cur = current.isValid() ? gridSourceRow(DBGridEh1, current.row()) : -1;
                // Leaving a changed row stores it, as a data grid does.
                if (prev >= 0 && prev != cur && ADOQuery1->isDirty(prev)) {
                    try {
                        ADOQuery1->post(prev);
                    } catch (const DbError& e) {
                        ui().error(this, e.message());
                    }
                }
            });
    DBGridEh1->setColumnWidth(0, 120);
    DBGridEh1->setColumnWidth(1, 150);
    // Double-clicking chooses; typing or F2 edits a cell.
    DBGridEh1->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed
                               | QAbstractItemView::AnyKeyPressed);

    // In edit mode a placeholder row is stored at once with the upper-cased starting code and
    // becomes current for the user to overwrite. For example, StartCode "zg" gives a row holding
    // the placeholder word and code "ZG". If storing it fails, the row remains in the grid
    // unstored.
    if (EditingAllowed) {
        const int row = ADOQuery1->appendRow(placeholderWord(), StartCode.toUpper());
        try {
            ADOQuery1->post(row);
        } catch (const DbError& e) {
            ui().error(this, e.message());
        }
        selectRow(row);
    } else if (ADOQuery1->rowCount() > 0) {
        selectRow(0);
    }
    DBGridEh1->setFocus();
}

int TCiHuiFrm::currentRow() const
{
    const QModelIndex current = DBGridEh1->currentIndex();
    // Returns the model row behind the grid's current row, or -1 when there is none.
    return current.isValid() ? gridSourceRow(DBGridEh1, current.row()) : -1;
}

void TCiHuiFrm::selectRow(int row)
{
    QAbstractItemModel* shown = DBGridEh1->model();
    if (!shown)
        return;
    // The grid may show the rows through a sorting proxy: find the view row.
    for (int viewRow = 0; viewRow < shown->rowCount(); ++viewRow) {
        if (gridSourceRow(DBGridEh1, viewRow) == row) {
            DBGridEh1->setCurrentIndex(shown->index(viewRow, 0));
            return;
        }
    }
}

void TCiHuiFrm::commitCellEditor()
{
    // A cell being edited hands its text to the row first.
    QWidget* focus = QApplication::focusWidget();
    // Only an editor inside the grid's viewport is committed; commitData hands its text to the
    // model's setData, which marks the row dirty before dirtyRow is asked.
    if (focus && DBGridEh1->viewport()->isAncestorOf(focus)) {
        QAbstractItemDelegate* delegate = DBGridEh1->itemDelegate();
        emit delegate->commitData(focus);
        emit delegate->closeEditor(focus, QAbstractItemDelegate::NoHint);
    }
}

bool TCiHuiFrm::postPending()
{
    commitCellEditor();
    // dirtyRow gives the first changed row or -1, so having nothing pending counts as success.
    const int row = ADOQuery1->dirtyRow();
    if (row < 0)
        return true;
    try {
        ADOQuery1->post(row);
        return true;
    } catch (const DbError& e) {
        ui().error(this, e.message());
        return false;
    }
}

void TCiHuiFrm::RzBitBtn2Click()
{
    // A row that cannot be stored keeps the dialog open and no choice is made.
    if (!postPending())
        return;
    const int row = currentRow();
    if (row < 0)
        return;
    // Result takes the word as it now stands, after posting; accept then passes through done,
    // where nothing is pending any more.
    Result = ADOQuery1->word(row);
    accept();
}

void TCiHuiFrm::DBGridEh1DblClick()
{
    RzBitBtn2Click();
}

void TCiHuiFrm::RzBitBtn1Click()
{
    reject();
}

bool TCiHuiFrm::FormKeyPress(QKeyEvent* e)
{
    if (e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter)
        return false;
    RzBitBtn2Click();
    return true;
}

void TCiHuiFrm::done(int r)
{
    // A pending row is stored before the window goes. When that fails after
    // choosing, the window stays so that the row can be corrected; closing
    // drops the change whose error was just shown.
    if (!postPending()) {
        // Choosing again is refused so the row can be fixed. A rejection instead discards the
        // row's change, removing the row entirely if it was never stored.
        if (r == QDialog::Accepted)
            return;
        ADOQuery1->cancel(ADOQuery1->dirtyRow());
    }
    QDialog::done(r);
}

void TCiHuiFrm::insertRow()
{
    if (!postPending())
        return;
    // Any pending row is stored first; the new row then becomes current and its first cell opens
    // for editing at once.
    const int row = ADOQuery1->appendRow();
    selectRow(row);
    DBGridEh1->edit(DBGridEh1->currentIndex());
}

void TCiHuiFrm::deleteRow()
{
    const int row = currentRow();
    if (row < 0)
        return;
    // Deletion goes to the database at once, but only after the user confirms with OK; a failure
    // keeps the row in the grid.
    if (ui().message(this, QStringLiteral("删除这个词汇吗？"), QStringLiteral("提示！"), UiServices::Buttons::OkCancel,
                     UiServices::Icon::Question)
        != UiServices::Answer::Ok)
        return;
    try {
        ADOQuery1->remove(row);
    } catch (const DbError& e) {
        ui().error(this, e.message());
    }
}

void TCiHuiFrm::postRow()
{
    // The result is ignored because the error has already been shown.
    postPending();
}

void TCiHuiFrm::cancelRow()
{
    // RevertModelCache closes an open editor without committing its text and asks the model to
    // revert, so the typed change is lost rather than posted.
    QWidget* focus = QApplication::focusWidget();
    if (focus && DBGridEh1->viewport()->isAncestorOf(focus))
        emit DBGridEh1->itemDelegate()->closeEditor(focus, QAbstractItemDelegate::RevertModelCache);
    // The first changed row is then dropped: a new one disappears, and a stored one gets its
    // stored word and code back.
    const int row = ADOQuery1->dirtyRow();
    if (row >= 0)
        ADOQuery1->cancel(row);
}
