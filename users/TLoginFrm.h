#pragma once

#include <QDialog>

class AppHost;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The login: a borderless window over a picture, with the system title, the
// user name and password boxes and the contact lines. A successful login makes
// the user the operator of the main window and shows the toolbar commands and
// menu groups the user may use.
class TLoginFrm : public QDialog {
    Q_OBJECT
public:
    explicit TLoginFrm(AppHost& host, QWidget* parent = nullptr);
    ~TLoginFrm() override;

    // Creates a login dialog over the host's window and shows it modally; returns its result.
    static int showLogin(AppHost& host);

    QLabel* Label1 = nullptr;      // system title
    QLabel* Label2 = nullptr;      // "用户名："
    QLabel* Label3 = nullptr;      // "密   码："
    QLabel* Label4 = nullptr;      // contact lines
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* BitBtn1 = nullptr;   // "登录"
    QPushButton* BitBtn2 = nullptr;   // "退出"

    // The show steps: texts from Option.ini, everything of the main window that
    // needs a right hidden, the list of user names, the focus in the name box.
    void FormShow();

public slots:
    void BitBtn1Click();
    void BitBtn2Click();

protected:
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    AppHost& m_host;
    // Return anywhere: pressed "登录" in the password box, else the next control.
    bool FormKeyPress(QKeyEvent* e);
};
