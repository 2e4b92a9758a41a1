// SPDX-License-Identifier: GPL-2.0-or-later
// The property list's hashed lookup against the plain rule it stands for: the
// first entry, in list order, whose stored name is exactly the trimmed name.
#include "player/mediaprops.h"

#include <QtTest>

#include <random>
#include <string>
#include <vector>

namespace {

// The rule, scanning the list as the user sees it.
int ScanIndexOf(const TMediaPropList &L, const std::string &Name) {
    std::size_t B = 0, E = Name.size();
    while (B < E && static_cast<unsigned char>(Name[B]) <= 32)
        ++B;
    while (E > B && static_cast<unsigned char>(Name[E - 1]) <= 32)
        --E;
    if (B == E)
        return -1;
    const std::string N = Name.substr(B, E - B);
    for (int I = 0; I < L.Count(); ++I)
        if (L.Names(I) == N)
            return I;
    return -1;
}

} // namespace

class TestPropIndex : public QObject {
    Q_OBJECT

private slots:
    // Names with blanks around them, in other cases, empty, repeated; clears
    // in between; every lookup and every notified index checked.
    void matchesTheScan() {
        const std::vector<std::string> Names = {"LENGTH",     " LENGTH",     "LENGTH\r", "length",
                                                "",           "  ",          "VIDEO_ID", "AUDIO_ID",
                                                "\tAUDIO_ID", "CLIP_INFO_N", "LENGTH ",  "A=B"};
        std::mt19937 Random(20261216);
        for (int Round = 0; Round < 20; ++Round) {
            std::vector<int> Notified; // outlives L, whose destructor still notifies
            TMediaPropList L;
            L.SetOnChange([&Notified](void *, int Index) { Notified.push_back(Index); });
            for (int Step = 0; Step < 300; ++Step) {
                const std::string &Name = Names[Random() % Names.size()];
                if (Random() % 50 == 0) {
                    const bool HadEntries = L.Count() > 0;
                    Notified.clear();
                    L.Clear();
                    QCOMPARE(L.Count(), 0);
                    QCOMPARE(Notified, HadEntries ? std::vector<int>{-1} : std::vector<int>{});
                    continue;
                }
                const int Before = ScanIndexOf(L, Name);
                const int CountBefore = L.Count();
                const std::string Value = std::to_string(Random() % 3);
                const bool Changes = Before < 0 || L.Values(Before) != Value;
                Notified.clear();
                L.SetValue(Name, Value);
                const int At = Before < 0 ? CountBefore : Before;
                QCOMPARE(L.Count(), Before < 0 ? CountBefore + 1 : CountBefore);
                QCOMPARE(L.Values(At), Value);
                QCOMPARE(Notified, Changes ? std::vector<int>{At} : std::vector<int>{});
                for (const std::string &Probe : Names)
                    QCOMPARE(L.IndexOf(Probe), ScanIndexOf(L, Probe));
            }
        }
    }

    // Many entries: each is found at its own index, a miss is a miss.
    void manyEntries() {
        TMediaPropList L;
        for (int I = 0; I < 20000; ++I)
            L.SetValue("CHAPTER_" + std::to_string(I) + "_NAME", std::to_string(I));
        QCOMPARE(L.Count(), 20000);
        for (int I = 0; I < 20000; I += 97)
            QCOMPARE(L.IndexOf(" CHAPTER_" + std::to_string(I) + "_NAME "), I);
        QCOMPARE(L.IndexOf("CHAPTER_20000_NAME"), -1);
        L.Clear();
        QCOMPARE(L.IndexOf("CHAPTER_0_NAME"), -1);
        L.SetValue("CHAPTER_5_NAME", "x");
        QCOMPARE(L.IndexOf("CHAPTER_5_NAME"), 0);
    }
};

QTEST_GUILESS_MAIN(TestPropIndex)
#include "test_propindex.moc"
