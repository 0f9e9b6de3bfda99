#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class QLabel;
class QWidget;

namespace vz {

// A hint in the balloon form "title|text|image index".
struct BalloonHint {
    QString title;
    QString text;
    int imageIndex = 0;

    // Empty when the hint is not in that form (fewer than two bars or no
    // number after the last one); the text may itself contain bars.
    static std::optional<BalloonHint> parse(const QString& hint);
};

// Shows the hints of controls that are written in the balloon form as a
// balloon with the title, the text and the image of the 24-pixel list; other
// hints are left to the ordinary tooltip.
class BalloonHints : public QObject {
    Q_OBJECT

public:
    explicit BalloonHints(QObject* parent = nullptr);
    ~BalloonHints() override;

    void showHint(QWidget* owner, const BalloonHint& hint, const QPoint& globalPos);
    void hideHint();

    bool isShowing() const;
    QWidget* balloon() const { return m_balloon.get(); }
    QString shownTitle() const;
    QString shownText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<QWidget> m_balloon;
    QLabel* m_image = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_text = nullptr;
    QPointer<QWidget> m_owner;
};

} // namespace vz
