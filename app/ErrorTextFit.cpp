/*
 * Fits an error label between a fixed bottom and a movable top, and keeps the icon level with the
 * label's first line.
 */
#include "app/ErrorTextFit.h"

#include <QLabel>

#include <algorithm>

namespace vz {

ErrorTextFit::ErrorTextFit(QLabel* label, QLabel* icon, int roomTop)
    : m_label(label)
    , m_icon(icon)
    , m_roomTop(roomTop)
    , m_bottom(label->geometry().bottom() + 1)
    , m_shortHeight(label->height())
    , m_iconOffset(icon->y() - label->y())
{
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void ErrorTextFit::show(bool show, const QString& text, int roomTop)
{
    m_icon->setVisible(show);
    m_label->setVisible(show);
    m_label->setText(show ? text : QString());
    // The max keeps the clamp's bounds in order. With bottom 292, short height 48 and roomTop 232
    // the room is 60, so a needed 56 puts the label at 236.
    const int room = std::max(m_shortHeight, m_bottom - roomTop);
    const int needed = m_label->heightForWidth(m_label->width());
    const int height = std::clamp(needed, m_shortHeight, room);
    m_label->setGeometry(m_label->x(), m_bottom - height, m_label->width(), height);
    m_icon->move(m_icon->x(), m_label->y() + m_iconOffset);
    const bool cut = show && needed > room;
    m_label->setToolTip(cut ? text : QString());
    m_label->setAccessibleDescription(cut ? text : QString());
}

} // namespace vz
