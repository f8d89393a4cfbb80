#pragma once

#include "UiServices.h"

#include <QStringList>
#include <deque>
#include <vector>

// Test implementation: answers come from queues the test fills, and every
// message is recorded with its caption, buttons and icon. An empty queue gives
// the first button (Ok / Yes) for messages, "cancel" for choosers and
// QDialog::Rejected for modal shows without a handler.
class ScriptedUiServices : public UiServices {
public:
    struct Message {
        QString text;
        QString caption;
        Buttons buttons = Buttons::Ok;
        Icon icon = Icon::None;
        bool isError = false;
    };

    // Installs itself for the lifetime of the object.
    ScriptedUiServices();
    ~ScriptedUiServices() override;

    std::vector<Message> messages;
    std::deque<Answer> answers;
    std::deque<std::optional<QString>> inputs;
    std::deque<QString> fileNames;          // for open and save choosers; "" = cancelled
    std::deque<QString> selectedFilters;    // filter the "user" picked in a save/open chooser
    std::deque<std::optional<QColor>> colors;
    std::deque<std::optional<QFont>> fonts;
    // Called with each dialog shown modally; returns the dialog's result code.
    std::deque<std::function<int(QDialog*)>> modalHandlers;
    QStringList fileDialogTitles;
    QStringList fileDialogFilters;
    QStringList fileDialogStarts;           // the folder (open) or initial path (save) each chooser was given
    QStringList shownDialogs;               // objectName of each dialog shown modally

    const Message* last() const { return messages.empty() ? nullptr : &messages.back(); }
    QStringList texts() const;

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
    int showModal(QDialog* dialog) override;

private:
    QString nextFileName(const QString& title, const QString& filter, QString* selectedFilter);
};
