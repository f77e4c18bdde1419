/*
 * Menus drawn without a drop shadow that can track YqMenu sub-menus. While shown, a menu filters
 * every application event. If it has any sub-menus, a mouse press outside itself and all its live
 * sub-menus closes it and is swallowed. showEvent installs the filter and closeEvent removes it,
 * so the two must stay paired.
 */
#include "YqMenu.h"

#include <QApplication>
#include <QMouseEvent>

YqMenu::YqMenu(QWidget *parent) : QMenu(parent) {
    setWindowFlags(windowFlags() | Qt::NoDropShadowWindowHint);
}

YqMenu::YqMenu(const QString &title, QWidget *parent) : QMenu(title, parent) {
    setWindowFlags(windowFlags() | Qt::NoDropShadowWindowHint);
}

void YqMenu::AddSubMenu(YqMenu *menu) {
    if (menu == nullptr) {
        return;
    }
    QAction *action = addMenu(menu);
    action->setCheckable(false);
    m_subMenus.emplace_back(menu);
}

QAction *YqMenu::DoPopup(const QPoint &pos) {
    return exec(pos);
}

void YqMenu::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Filtering at the application level sees presses aimed at any widget, not just this menu.
    qApp->installEventFilter(this);
}

void YqMenu::closeEvent(QCloseEvent *event) {
    QWidget::closeEvent(event);
    qApp->removeEventFilter(this);
}

bool YqMenu::IsInsideMenus(const QPoint &globalPos) const {
    if (geometry().contains(globalPos)) {
        return true;
    }
    for (const QPointer<YqMenu> &menu : m_subMenus) {
        if (menu != nullptr && menu->geometry().contains(globalPos)) {
            return true;
        }
    }
    return false;
}

// A menu with no sub-menus passes every event on untouched.
bool YqMenu::eventFilter(QObject *watched, QEvent *event) {
    if (!m_subMenus.empty() && event->type() == QEvent::MouseButtonPress &&
        !IsInsideMenus(static_cast<QMouseEvent *>(event)->globalPos())) {
        close();
        return true;
    }
    return QMenu::eventFilter(watched, event);
}
