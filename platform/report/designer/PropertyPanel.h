/*
 * Declares the panel with one stacked widget of three form pages; each page's controls are kept as
 * members so the show and apply methods can fill and read them.
 */
#pragma once
// The designer's property panel: the selected item's text, field, font, alignment, format and
// geometry; the selected band's height and group; or, with nothing selected, the page.

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QStackedWidget;

namespace tabulon::report {

class BandArea;
class DesignItem;
class DesignerScene;

class PropertyPanel : public QWidget {
    Q_OBJECT
public:
    PropertyPanel(DesignerScene *scene, QWidget *parent = nullptr);
    void setFields(const QStringList &fields);

public slots:
    void showSelection();

private:
    QWidget *buildPagePage();
    QWidget *buildBandPage();
    QWidget *buildItemPage();
    void showItem(DesignItem *item);
    void showBand(BandArea *band);
    void showPage();
    void applyItem();
    void applyBand();
    void applyPage();
    void refreshGeometry(DesignItem *item);

    DesignerScene *m_scene;
    // The item whose page is shown; null unless the item page is current.
    DesignItem *m_item = nullptr;
    // The band whose page is shown; null unless the band page is current.
    BandArea *m_band = nullptr;
    // True while widgets are filled from the model or a change is being applied, so widget signals
    // do not run the apply methods again.
    bool m_loading = false;
    QStackedWidget *m_stack;

    // page
    QLineEdit *m_title;
    QComboBox *m_paper;
    QComboBox *m_orientation;
    // In the order left, top, right, bottom.
    QDoubleSpinBox *m_margins[4];

    // band
    QLabel *m_bandKind;
    QDoubleSpinBox *m_bandHeight;
    QComboBox *m_groupField;
    QCheckBox *m_startNewPage;

    // item
    QLabel *m_itemKind;
    QLineEdit *m_text;
    QComboBox *m_field;
    QComboBox *m_fontFamily;
    QSpinBox *m_fontSize;
    QCheckBox *m_bold;
    QCheckBox *m_italic;
    QCheckBox *m_underline;
    QComboBox *m_hAlign;
    QComboBox *m_vAlign;
    QCheckBox *m_wordWrap;
    QCheckBox *m_border;
    QComboBox *m_format;
    QSpinBox *m_decimals;
    QCheckBox *m_thousands;
    QLineEdit *m_datePattern;
    QLineEdit *m_color;
    QLineEdit *m_fill;
    QDoubleSpinBox *m_lineWidth;
    QDoubleSpinBox *m_x;
    QDoubleSpinBox *m_y;
    QDoubleSpinBox *m_width;
    QDoubleSpinBox *m_height;
};

} // namespace tabulon::report
