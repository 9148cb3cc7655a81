#pragma once

#include <QList>
#include <QObject>

class QAction;
class QComboBox;
class QToolBar;
class QWidget;

namespace sp {

// The two tool bars of the main window with their buttons, drop-downs and boxes. Buttons
// are actions named after their components (_Login, _Upload, _RefeshObject, ...).
class MainToolbars final : public QObject
{
    Q_OBJECT
public:
    explicit MainToolbars(QWidget *window);

    QToolBar *objectToolbar() const { return m_object; }
    QToolBar *sourceToolbar() const { return m_source; }
    QComboBox *users() const { return m_users; }
    QComboBox *uniqid() const { return m_uniqid; }
    QComboBox *upgradeStock() const { return m_upgradeStock; }
    QAction *onlineUpdateAction() const { return m_onlineUpdate; }
    QAction *showSourceAction() const { return m_showSource; }
    QAction *refreshSourceAction() const { return m_refreshSource; }
    QAction *sourceConfigAction() const { return m_sourceConfig; } // _FromDownload
    QAction *targetConfigAction() const { return m_targetConfig; } // _ObjectConfig

    // The nine association values in the order of their stored index (Setting::AssociationValue).
    static QStringList associationValues();
    // Marks the association values the source rows cannot pair by (a tip and the disabled
    // text colour on their items); the others lose the mark.
    void markUnpairable(const QList<int> &choices);
    static QString unpairableTip();

private:
    QAction *add(QToolBar *bar, const QString &name, const QString &caption);
    void buildObjectToolbar();
    void buildSourceToolbar();

    QWidget *m_window;
    QToolBar *m_object;
    QToolBar *m_source;
    QComboBox *m_users = nullptr;
    QComboBox *m_uniqid = nullptr;
    QComboBox *m_upgradeStock = nullptr;
    QAction *m_onlineUpdate = nullptr;
    QAction *m_showSource = nullptr;
    QAction *m_refreshSource = nullptr;
    QAction *m_sourceConfig = nullptr;
    QAction *m_targetConfig = nullptr;
};

} // namespace sp
