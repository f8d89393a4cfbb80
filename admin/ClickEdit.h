#pragma once

#include <QLineEdit>
#include <QMouseEvent>

// An edit box that reports a click (the settings dialog opens its choosers so).
class ClickEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        QLineEdit::mousePressEvent(e);
        if (e->button() == Qt::LeftButton)
            emit clicked();
    }
};
