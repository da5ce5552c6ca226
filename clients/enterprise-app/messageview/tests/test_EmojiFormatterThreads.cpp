/*
 * Runs three worker threads through the formatter's path from text to parts, markup and transport
 * text, while the main thread keeps switching the image scale between 1.0 and 1.5.
 */
#include "EmojiFormatter.h"
#include "MarkupScanner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// The search worker parses and renders message texts while the GUI thread
// changes the image scale: every thread must see whole results.
TEST(EmojiFormatterThreads, ParseAndRenderWhileTheScaleChanges)
{
    EmojiFormatter emj;
    const char32_t emoji[] = {0x1F44D, 0x1F3FB, 0x20, 0x1F1E9, 0x1F1EA};
    const QString text = QStringLiteral("*hi* ") + QString::fromUcs4(emoji, 5);
    const QString expected = emj.createTransportString(text);

    // Atomic because three threads add to it; the main thread checks it once they have ended.
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 3; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < 300; ++i) {
                DString d = emj.createDString(text);
                scanMarkup(d);
                const QString markup = emj.createDisplayString(d);
                // A render may meet either scale, 25 * 1.0 = 25 or 25 * 1.5 = 37.5, but no other
                // size.
                const bool whole = markup.contains(QStringLiteral("height=\"25\" width=\"25\""))
                    || markup.contains(QStringLiteral("height=\"37.5\" width=\"37.5\""));
                if (!whole || !markup.contains(QStringLiteral("1f44d-1f3fb.png"))
                    || emj.createTransportString(d) != expected)
                    ++failures;
            }
        });
    }
    for (int i = 0; i < 300; ++i)
        emj.setImageScale(i % 2 ? 1.0f : 1.5f);
    // The workers use this function's locals by reference, so they must end before it returns.
    for (std::thread &worker : workers)
        worker.join();
    emj.setImageScale(1.0f);
    EXPECT_EQ(failures.load(), 0);
}
