#include "app/TaskDialog.h"

#include <QMessageBox>

namespace vz {

void TaskDialog::Execute(QWidget* parent) const
{
    QMessageBox box(QMessageBox::Information, Title, Instruction, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("AdvTaskDialog1"));
    box.setTextFormat(Qt::PlainText);
    // The instruction stands out above the content, as in a task dialog.
    box.setStyleSheet(QStringLiteral("QLabel#qt_msgbox_label { font-weight: bold; color: #1d4f91; }"));
    // Module names are text, never markup; the line breaks stay.
    QString content = Content.toHtmlEscaped();
    content.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    content.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    box.setInformativeText(QStringLiteral("<p>") + content + QStringLiteral("</p>"));
    box.exec();
}

} // namespace vz
