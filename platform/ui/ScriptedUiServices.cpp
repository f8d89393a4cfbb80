#include "ScriptedUiServices.h"

#include "ScreenFit.h"

#include <QDialog>

ScriptedUiServices::ScriptedUiServices()
{
    UiServices::setInstance(this);
}

ScriptedUiServices::~ScriptedUiServices()
{
    // The instance is reset to null, which restores the Qt dialogs, so the global does not keep
    // pointing at a destroyed object.
    UiServices::setInstance(nullptr);
}

QStringList ScriptedUiServices::texts() const
{
    QStringList out;
    for (const Message& m : messages)
        out << m.text;
    return out;
}

UiServices::Answer ScriptedUiServices::message(QWidget*, const QString& text, const QString& caption,
                                               Buttons buttons, Icon icon)
{
    messages.push_back({text, caption, buttons, icon, false});
    if (!answers.empty()) {
        const Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    // With no scripted answer the first button wins: Ok for Ok and OkCancel, Yes for YesNo and
    // YesNoCancel.
    return (buttons == Buttons::Ok || buttons == Buttons::OkCancel) ? Answer::Ok : Answer::Yes;
}

void ScriptedUiServices::error(QWidget*, const QString& text)
{
    // Errors are recorded with isError set, a Critical icon and no caption, and they take no
    // answer from the queue.
    messages.push_back({text, QString(), Buttons::Ok, Icon::Critical, true});
}

std::optional<QString> ScriptedUiServices::inputText(QWidget*, const QString&, const QString&, const QString&)
{
    // An empty queue counts as the user cancelling.
    if (inputs.empty())
        return std::nullopt;
    auto v = inputs.front();
    inputs.pop_front();
    return v;
}

QString ScriptedUiServices::nextFileName(const QString& title, const QString& filter, QString* selectedFilter)
{
    fileDialogTitles << title;
    fileDialogFilters << filter;
    // A queued filter is used up even when the caller passed no pointer for it, so the filters
    // stay in step with the chooser calls.
    if (!selectedFilters.empty()) {
        if (selectedFilter)
            *selectedFilter = selectedFilters.front();
        selectedFilters.pop_front();
    }
    // An empty name means cancelled, as with the real chooser.
    if (fileNames.empty())
        return {};
    const QString v = fileNames.front();
    fileNames.pop_front();
    return v;
}

QString ScriptedUiServices::openFileName(QWidget*, const QString& title, const QString& dir, const QString& filter,
                                         QString* selectedFilter)
{
    fileDialogStarts << dir;
    return nextFileName(title, filter, selectedFilter);
}

QString ScriptedUiServices::saveFileName(QWidget*, const QString& title, const QString& initialPath,
                                         const QString& filter, QString* selectedFilter)
{
    fileDialogStarts << initialPath;
    return nextFileName(title, filter, selectedFilter);
}

std::optional<QColor> ScriptedUiServices::chooseColor(QWidget*, const QColor&)
{
    if (colors.empty())
        return std::nullopt;
    auto v = colors.front();
    colors.pop_front();
    return v;
}

std::optional<QFont> ScriptedUiServices::chooseFont(QWidget*, const QFont&)
{
    if (fonts.empty())
        return std::nullopt;
    auto v = fonts.front();
    fonts.pop_front();
    return v;
}

int ScriptedUiServices::showModal(QDialog* dialog)
{
    // Fitted to the screen as the real modal show does.
    ScreenFit::fit(dialog);
    // Each modal show is recorded by objectName, also when no handler is queued and the result is
    // Rejected.
    shownDialogs << dialog->objectName();
    if (modalHandlers.empty())
        return QDialog::Rejected;
    auto handler = modalHandlers.front();
    modalHandlers.pop_front();
    return handler(dialog);
}
