// The About box: its caption, its two pictures at their own sizes in the
// middle of their frames, the licence and the OK button that closes it.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "artwork/AboutPictures.h"
#include "shell/AboutDialog.h"
#include "shell/DialogFont.h"

namespace {

TEST(AboutPictures, AreIndexedPicturesOfTheirSizes) {
    const struct {
        int id;
        QSize size;
    } cases[] = {{133, {100, 128}}, {134, {160, 128}}};
    for (const auto& c : cases) {
        const QImage picture = AboutPicture(c.id);
        EXPECT_EQ(picture.size(), c.size) << c.id;
        EXPECT_EQ(picture.format(), QImage::Format_Indexed8) << c.id;
        EXPECT_LE(picture.colorCount(), 256);
        // Drawn, not blank.
        int darkest = 255, lightest = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const int grey = qGray(picture.pixel(x, y));
                darkest = std::min(darkest, grey);
                lightest = std::max(lightest, grey);
            }
        EXPECT_GT(lightest - darkest, 100) << c.id;
    }
    EXPECT_TRUE(AboutPicture(135).isNull());
}

TEST(AboutBox, ShowsBothPicturesWholeAndCentredAndOkCloses) {
    AboutDialog box;
    EXPECT_EQ(box.windowTitle(), QStringLiteral("About Tessaran"));
    EXPECT_EQ(box.font().families(), DialogFontFamilies(QStringLiteral("Comic Sans MS")));
    EXPECT_EQ(box.font().pointSize(), 8);

    for (QLabel* picture : {box.fernPicture(), box.titlePicture()}) {
        EXPECT_EQ(picture->alignment(), Qt::AlignCenter);
        EXPECT_TRUE(box.rect().contains(picture->geometry())) << "inside the box";
        // Whole, whatever face stands in for the template's.
        EXPECT_GE(picture->width(), picture->pixmap().deviceIndependentSize().width());
        EXPECT_GE(picture->height(), picture->pixmap().deviceIndependentSize().height());
    }
    EXPECT_EQ(box.fernPicture()->pixmap().deviceIndependentSize().toSize(), QSize(100, 128));
    EXPECT_EQ(box.titlePicture()->pixmap().deviceIndependentSize().toSize(), QSize(160, 128));
    // The two frames sit side by side, the button below them.
    EXPECT_LT(box.fernPicture()->geometry().right(), box.titlePicture()->geometry().left());
    EXPECT_GT(box.okButton()->geometry().top(), box.fernPicture()->geometry().top());
    EXPECT_TRUE(box.rect().contains(box.okButton()->geometry()));
    EXPECT_TRUE(box.okButton()->isDefault());
    // The licence, whole between the pictures and the button.
    EXPECT_TRUE(box.licence()->text().contains(QStringLiteral("GPL-3.0-or-later")));
    EXPECT_TRUE(box.rect().contains(box.licence()->geometry()));
    EXPECT_GT(box.licence()->geometry().top(), box.fernPicture()->geometry().bottom());
    EXPECT_LT(box.licence()->geometry().bottom(), box.okButton()->geometry().top());
    EXPECT_LE(box.licence()->heightForWidth(box.licence()->width()), box.licence()->height()) << "no line cut off";

    QTimer::singleShot(0, box.okButton(), &QPushButton::click);
    EXPECT_EQ(box.exec(), QDialog::Accepted);
}

}  // namespace
