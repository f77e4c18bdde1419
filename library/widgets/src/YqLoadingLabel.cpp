#include "YqLoadingLabel.h"

#include <QMovie>

namespace {
// A resource of the user-interface program; without it the movie stays invalid.
const char kLoadingMovie[] = ":/res/img/LoginDlg/qrcode_loding_96x96.gif";
} // namespace

YqLoadingLabel::YqLoadingLabel(QWidget *parent)
    : YqLabel(parent), m_pMovie(new QMovie(QString::fromLatin1(kLoadingMovie), QByteArray(), this)) {
    setMovie(m_pMovie);
    m_pMovie->start();
}

void YqLoadingLabel::SetFixedSize(int width, int height) {
    setFixedSize(width, height);
    m_pMovie->setScaledSize(QSize(width, height));
}

void YqLoadingLabel::SetFixedSize(const QSize &size) {
    SetFixedSize(size.width(), size.height());
}
