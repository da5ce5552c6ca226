// The hub connection's feed into the call window while the window's
// participants model comes and goes: a media thread delivers decoded
// pictures and member changes through the feed while the GUI thread
// replaces and destroys the model (the call window closing at hang-up,
// logout or quit). Nothing reaches a model after its destruction began;
// requests a model did not take go with it. Also under ASan and TSan.
#include "CallParticipantsFeed.h"
#include "CallParticipantsModel.h"
#include "VideoFrameReader.h"
#include "VideoModel.h"

#include <npl/NPLMedia.h>

#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

namespace {

const QString alice = QStringLiteral("alice@example.org");

} // namespace

class tst_CallParticipantsFeed : public QObject
{
    Q_OBJECT
private slots:
    void modelGoesWhilePicturesArrive();
};

void tst_CallParticipantsFeed::modelGoesWhilePicturesArrive()
{
    NPLAVPacket *picture = NPLAVPacketCreateVideo("YUV420P", 64, 48);
    QVERIFY(picture);
    uint8_t *planes[3];
    int strides[3], width = 0, height = 0;
    QCOMPARE(NPLAVPacketGetVideoPlanes(picture, planes, strides, &width, &height), 0);
    memset(planes[0], 0x80, size_t(strides[0]) * height);

    CallParticipantsFeed feed;
    std::atomic<bool> stop{false};
    std::atomic<int> delivered{0};
    std::thread media([&] {
        while (!stop) {
            CallParticipantsFeed::deliverPicture(alice, picture);
            feed.setCallActive(true);
            feed.setConnectionLevels({{"a1b2c3d4e5", 3}});
            ++delivered;
        }
    });

    int models = 0;
    while (models < 200 || delivered < 1000) {
        auto model = std::make_unique<CallParticipantsModel>();
        CallParticipantsModel::setCurrent(model.get());
        QCoreApplication::processEvents();
        if (models % 2)
            CallParticipantsModel::setCurrent(nullptr);
        // The other half are destroyed while still current.
        model.reset();
        ++models;
    }
    stop = true;
    media.join();
    QCoreApplication::processEvents();

    // With a model that stays, the same deliveries arrive.
    CallParticipantsModel kept;
    CallParticipantsModel::setCurrent(&kept);
    CallParticipantsFeed::deliverPicture(alice, picture);
    feed.setCallActive(true);
    QTRY_VERIFY(kept.callActive());
    QVERIFY(VideoFrameReader(*kept.videoModel(), alice).hasFrame());
    CallParticipantsModel::setCurrent(nullptr);
    NPLAVPacketRelease(picture);
}

QTEST_GUILESS_MAIN(tst_CallParticipantsFeed)
#include "tst_callparticipantsfeed.moc"
