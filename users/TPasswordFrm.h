#pragma once

#include <QDialog>

class AppHost;
class QComboBox;
class QFrame;
class QLineEdit;
class QPushButton;

// The change of password: whoever knows a user's current password can set a
// new one for that user name.
class TPasswordFrm : public QDialog {
    Q_OBJECT
public:
    explicit TPasswordFrm(AppHost& host, QWidget* parent = nullptr);
    ~TPasswordFrm() override;

    QFrame* RzPanel1 = nullptr;
    QFrame* RzPanel2 = nullptr;
    QComboBox* ComboBox1 = nullptr;   // user name
    QLineEdit* Edit1 = nullptr;       // old password, shown as typed
    QLineEdit* Edit2 = nullptr;       // new password
    QLineEdit* Edit3 = nullptr;       // new password again
    QPushButton* RzBitBtn1 = nullptr; // "确定(&A)"
    QPushButton* RzBitBtn2 = nullptr; // "关闭(&C)"

    // Fills the list of user names.
    void FormShow();

public slots:
    void RzBitBtn1Click();
    void RzBitBtn2Click();

protected:
    void showEvent(QShowEvent* e) override;

private:
    AppHost& m_host;
};
