/*
 * Implements UiServices with Qt's stock dialogs, turning the neutral button, icon and answer enums
 * into QMessageBox values. Cancelled pickers come back as nullopt or, for file names, as Qt's
 * empty string. Modal dialogs are fitted to the screen before they run.
 */
#include "QtUiServices.h"

#include "ScreenFit.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QMessageBox>

UiServices::Answer QtUiServices::message(QWidget* parent, const QString& text, const QString& caption,
                                         Buttons buttons, Icon icon)
{
    QMessageBox box(parent);
    box.setWindowTitle(caption);
    box.setText(text);
    switch (icon) {
    case Icon::None: box.setIcon(QMessageBox::NoIcon); break;
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
    case Icon::Critical: box.setIcon(QMessageBox::Critical); break;
    case Icon::Question: box.setIcon(QMessageBox::Question); break;
    }
    switch (buttons) {
    case Buttons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case Buttons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case Buttons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case Buttons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    // Any other result, such as Cancel or closing the box with Escape, becomes Cancel.
    switch (box.exec()) {
    case QMessageBox::Ok: return Answer::Ok;
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    default: return Answer::Cancel;
    }
}

void QtUiServices::error(QWidget* parent, const QString& text)
{
    QMessageBox::critical(parent, QApplication::applicationName(), text);
}

std::optional<QString> QtUiServices::inputText(QWidget* parent, const QString& caption, const QString& prompt,
                                               const QString& initial)
{
    bool ok = false;
    const QString v = QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, initial, &ok);
    // Only a cancel gives nullopt. An empty text confirmed with OK comes back as an empty string.
    if (!ok)
        return std::nullopt;
    return v;
}

QString QtUiServices::openFileName(QWidget* parent, const QString& title, const QString& dir,
                                   const QString& filter, QString* selectedFilter)
{
    return QFileDialog::getOpenFileName(parent, title, dir, filter, selectedFilter);
}

QString QtUiServices::saveFileName(QWidget* parent, const QString& title, const QString& initialPath,
                                   const QString& filter, QString* selectedFilter)
{
    // The overwrite question is the caller's: it is one of the system's own messages.
    return QFileDialog::getSaveFileName(parent, title, initialPath, filter, selectedFilter,
                                        QFileDialog::DontConfirmOverwrite);
}

std::optional<QColor> QtUiServices::chooseColor(QWidget* parent, const QColor& initial)
{
    const QColor c = QColorDialog::getColor(initial, parent);
    // The color dialog signals a cancel with an invalid color.
    if (!c.isValid())
        return std::nullopt;
    return c;
}

std::optional<QFont> QtUiServices::chooseFont(QWidget* parent, const QFont& initial)
{
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, initial, parent);
    if (!ok)
        return std::nullopt;
    return f;
}

int QtUiServices::showModal(QDialog* dialog)
{
    // The dialog is fitted to the screen first, then run modally. The result is exec()'s.
    ScreenFit::fit(dialog);
    return dialog->exec();
}
