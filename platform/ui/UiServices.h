#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <functional>
#include <optional>

class QWidget;
class QDialog;

// Every message box, input box, chooser and modal show of the program goes
// through this interface, so tests can script the answers and read what the
// program said.
class UiServices {
public:
    enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
    enum class Icon { None, Information, Warning, Critical, Question };
    enum class Answer { Ok, Cancel, Yes, No };

    virtual ~UiServices() = default;

    virtual Answer message(QWidget* parent, const QString& text, const QString& caption,
                           Buttons buttons = Buttons::Ok, Icon icon = Icon::None) = 0;
    // The standard error box for a failure the system reports with its own error text.
    virtual void error(QWidget* parent, const QString& text) = 0;
    virtual std::optional<QString> inputText(QWidget* parent, const QString& caption,
                                             const QString& prompt, const QString& initial) = 0;
    virtual QString openFileName(QWidget* parent, const QString& title, const QString& dir,
                                 const QString& filter, QString* selectedFilter = nullptr) = 0;
    virtual QString saveFileName(QWidget* parent, const QString& title, const QString& initialPath,
                                 const QString& filter, QString* selectedFilter = nullptr) = 0;
    virtual std::optional<QColor> chooseColor(QWidget* parent, const QColor& initial) = 0;
    virtual std::optional<QFont> chooseFont(QWidget* parent, const QFont& initial) = 0;
    // Shows the dialog modally, fitted to the screen it opens on (ScreenFit),
    // and returns its result code.
    virtual int showModal(QDialog* dialog) = 0;

    static UiServices& instance();
    static void setInstance(UiServices* services);   // nullptr restores the Qt dialogs
};

// Shorthand used by window code.
inline UiServices& ui() { return UiServices::instance(); }
