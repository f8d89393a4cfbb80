/*
 * Checks ScriptedUiServices, which is what ui() returns for as long as it lives. Message boxes
 * take queued answers and are recorded with their text, caption and icon. Modal dialogs run queued
 * handlers instead of showing, and their object names are listed. The earlier services return once
 * the script is destroyed.
 */
#include "platform/ui/ScriptedUiServices.h"

#include <QDialog>
#include <QLineEdit>
#include <QtTest>

class TestUiSeams : public QObject {
    Q_OBJECT
private slots:
    void scriptedAnswersAndRecordedMessages()
    {
        ScriptedUiServices script;
        // Answers are used in queue order, one per message.
        script.answers.push_back(UiServices::Answer::Cancel);
        QCOMPARE(ui().message(nullptr, QStringLiteral("您确实要退出本系统吗？"), QStringLiteral("提示！"),
                              UiServices::Buttons::OkCancel, UiServices::Icon::Information),
                 UiServices::Answer::Cancel);
        // With no scripted answer the first button is taken.
        QCOMPARE(ui().message(nullptr, QStringLiteral("ok?"), QStringLiteral("提示")), UiServices::Answer::Ok);
        // Both messages are recorded: the one that used a scripted answer and the one that did
        // not.
        QCOMPARE(script.messages.size(), size_t(2));
        QCOMPARE(script.messages[0].caption, QStringLiteral("提示！"));
        QCOMPARE(script.messages[0].icon, UiServices::Icon::Information);
        QCOMPARE(script.texts(), (QStringList{QStringLiteral("您确实要退出本系统吗？"), QStringLiteral("ok?")}));
    }

    void modalShowRunsTheTestsHandler()
    {
        ScriptedUiServices script;
        QDialog dialog;
        dialog.setObjectName(QStringLiteral("TLoginFrm"));
        auto* edit = new QLineEdit(&dialog);
        edit->setObjectName(QStringLiteral("Edit1"));
        // The handler receives the dialog instead of it being run, can fill in its widgets, and
        // its return value becomes the result of showModal.
        script.modalHandlers.push_back([](QDialog* d) {
            d->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QStringLiteral("typed"));
            return int(QDialog::Accepted);
        });
        QCOMPARE(ui().showModal(&dialog), int(QDialog::Accepted));
        QCOMPARE(edit->text(), QStringLiteral("typed"));
        // Shown dialogs are recorded by their object names.
        QCOMPARE(script.shownDialogs, QStringList{QStringLiteral("TLoginFrm")});
        QCOMPARE(ui().showModal(&dialog), int(QDialog::Rejected));   // no handler left
    }

    void realServicesAreBackAfterTheScriptEnds()
    {
        UiServices* scripted = nullptr;
        {
            ScriptedUiServices script;
            // Taken while the script is alive, so this is the address of the scripted object.
            scripted = &ui();
        }
        // Once the scope ends, ui() returns a different object.
        QVERIFY(&ui() != scripted);
    }
};

QTEST_MAIN(TestUiSeams)
#include "test_ui_seams.moc"
