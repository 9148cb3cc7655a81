#pragma once

#include <QObject>

class QAction;
class QMainWindow;
class QMenu;

namespace sp {

// The main menu bar. Every entry exists from the start with its caption; the areas that own
// a command find its action by objectName (listed in mainmenu.cpp) and connect it.
class MainMenu final : public QObject
{
    Q_OBJECT
public:
    explicit MainMenu(QMainWindow *window);

    QAction *exitAction() const { return m_exit; }
    QAction *calculatorAction() const { return m_calculator; }
    QAction *optimizeAction() const { return m_optimize; }
    QAction *installDriverAction() const { return m_installDriver; }
    QAction *helpAction() const { return m_help; }
    QAction *webSiteAction() const { return m_webSite; }
    QAction *feedbackAction() const { return m_feedback; }
    QAction *onlineUpdateAction() const { return m_onlineUpdate; }
    QAction *aboutAction() const { return m_about; }
    QAction *safetySettingsAction() const { return m_safetySettings; }
    QAction *showSourceListAction() const { return m_showSourceList; }
    QAction *sourceConfigAction() const { return m_sourceConfig; } // actSourceConfig
    QAction *targetConfigAction() const { return m_targetConfig; } // N17
    QAction *runHistoryAction() const { return m_runHistory; }

private:
    QAction *add(QMenu *menu, const QString &name, const QString &caption);

    QMainWindow *m_window;
    QAction *m_exit = nullptr;
    QAction *m_calculator = nullptr;
    QAction *m_optimize = nullptr;
    QAction *m_installDriver = nullptr;
    QAction *m_help = nullptr;
    QAction *m_webSite = nullptr;
    QAction *m_feedback = nullptr;
    QAction *m_onlineUpdate = nullptr;
    QAction *m_about = nullptr;
    QAction *m_safetySettings = nullptr;
    QAction *m_showSourceList = nullptr;
    QAction *m_sourceConfig = nullptr;
    QAction *m_targetConfig = nullptr;
    QAction *m_runHistory = nullptr;
};

} // namespace sp
