/*
 * Declares the UiServices implementation that shows Qt's real dialogs, as opposed to any other
 * implementation of the same interface.
 */
#pragma once

#include "UiServices.h"

// The real dialogs.
class QtUiServices : public UiServices {
public:
    Answer message(QWidget* parent, const QString& text, const QString& caption, Buttons buttons,
                   Icon icon) override;
    void error(QWidget* parent, const QString& text) override;
    std::optional<QString> inputText(QWidget* parent, const QString& caption, const QString& prompt,
                                     const QString& initial) override;
    QString openFileName(QWidget* parent, const QString& title, const QString& dir, const QString& filter,
                         QString* selectedFilter) override;
    QString saveFileName(QWidget* parent, const QString& title, const QString& initialPath,
                         const QString& filter, QString* selectedFilter) override;
    std::optional<QColor> chooseColor(QWidget* parent, const QColor& initial) override;
    std::optional<QFont> chooseFont(QWidget* parent, const QFont& initial) override;
    // The dialog is fitted to the screen before it runs modally.
    int showModal(QDialog* dialog) override;
};
