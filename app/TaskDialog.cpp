#include "app/TaskDialog.h"

#include "app/ThemeColours.h"

#include <QMessageBox>

namespace vz {

QMessageBox* TaskDialog::Execute(QWidget* parent) const
{
    QMessageBox* box = make(parent).release();
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return box;
}

std::unique_ptr<QMessageBox> TaskDialog::make(QWidget* parent) const
{
    auto dialog = std::make_unique<QMessageBox>(QMessageBox::Information, title, instruction, QMessageBox::Ok, parent);
    QMessageBox& box = *dialog;
    box.setObjectName(QStringLiteral("AdvTaskDialog1"));
    box.setTextFormat(Qt::PlainText);
    // The instruction stands out above the content, as in a task dialog.
    box.setStyleSheet(QStringLiteral("QLabel#qt_msgbox_label { font-weight: bold; color: %1; }")
                          .arg(ThemeColours::css(ThemeColours::accentText(box.palette()))));
    // Module names are text, never markup; the line breaks stay.
    QString html = content.toHtmlEscaped();
    html.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    box.setInformativeText(QStringLiteral("<p>") + html + QStringLiteral("</p>"));
    return dialog;
}

} // namespace vz
