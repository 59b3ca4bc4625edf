// Discovery targets, the brand and model filters, and the inbox between the discovery threads
// and the user-interface thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "devfinder/devfinder.h"
#include "discovery.h"

namespace {

using setup::DiscoveredPrinter;

TEST(DiscoveryTargets, AddTheBroadcastAddressForTheLocalSubnet) {
    // The second argument asks for the local subnet and appends the broadcast address; the third
    // is the USB switch and leaves the text alone.
    EXPECT_EQ(setup::makeDiscoveryTargets("", 1, 0).text, "255.255.255.255");
    EXPECT_EQ(setup::makeDiscoveryTargets("10.0.0.1,10.0.0.2", 1, 1).text,
              "10.0.0.1,10.0.0.2,255.255.255.255");
    EXPECT_EQ(setup::makeDiscoveryTargets("10.0.0.1", 0, 1).text, "10.0.0.1");
    EXPECT_EQ(setup::makeDiscoveryTargets("", 0, 1).usb, 1);
    EXPECT_EQ(setup::makeDiscoveryTargets(std::string(600, '1'), 0, 0).text.size(), 600u);
    // The length 19 is 8 + 1 for each address plus the closing NUL; without it the expected string
    // would end at its first NUL. The literal is split because \0 followed by 10 would be read as
    // the octal escape \010.
    EXPECT_EQ(setup::discoveryTargetList("10.0.0.1,10.0.0.2"), std::string("10.0.0.1\0"
                                                                           "10.0.0.2\0\0",
                                                                           19));
}

// Every address reaches the search: empty parts end no list early, and only a list past what
// the discovery library reads loses addresses, whole ones, and says how many.
TEST(DiscoveryTargets, TheListHoldsEveryAddressThatFits) {
    // Starts at 7, so the 0 expected below shows that the call writes the count.
    size_t leftOut = 7;
    size_t listed = 0;
    EXPECT_EQ(setup::discoveryTargetList(",10.0.0.1,,10.0.0.2,", &leftOut, &listed),
              std::string("10.0.0.1\0"
                          "10.0.0.2\0\0",
                          19));
    EXPECT_EQ(leftOut, 0u);
    EXPECT_EQ(listed, 2u);
    EXPECT_EQ(setup::discoveryTargetList(",,", &leftOut, &listed), std::string(2, '\0'));
    EXPECT_EQ(listed, 0u);

    const std::string address = "192.168.100.200"; // 15 characters, 16 bytes with its NUL
    // One byte is kept for the NUL that closes the list; the rest is shared out in whole 16-byte
    // entries.
    const size_t fitting = (DISCOVERY_TARGETS_MAX - 1) / 16;
    std::string text;
    for (size_t i = 0; i < fitting + 3; ++i) {
        text += (i ? "," : "") + address;
    }
    const std::string list = setup::discoveryTargetList(text, &leftOut, &listed);
    // The count includes the addresses left out: fitting + 3 are named, fitting are written.
    EXPECT_EQ(listed, fitting + 3);
    EXPECT_EQ(leftOut, 3u);
    EXPECT_LE(list.size(), static_cast<size_t>(DISCOVERY_TARGETS_MAX));
    EXPECT_EQ(list.size(), fitting * 16 + 1);
    // The last 17 bytes are one whole address, its NUL and the closing NUL, so the cut falls
    // between addresses.
    EXPECT_EQ(list.substr(list.size() - 17), address + std::string(2, '\0'));
}

TEST(DiscoveryFilter, BrandByMakerFlag) {
    struct Case {
        const char* destination;
        int makerFlag;
        bool accepted;
    };
    // QOR takes 0 and 7 but not 1, 2 or -1, OEM takes 1 but not 0, and the lower-case qor is
    // refused even with a flag that QOR takes.
    const Case cases[] = {
        {"QOR", 0, true},  {"QOR", 1, false},  {"OEM", 1, true}, {"OEM", 0, false},
        {"QOR", 2, false}, {"QOR", -1, false}, {"QOR", 7, true}, {"qor", 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(setup::brandAccepted(c.destination, c.makerFlag), c.accepted)
            << c.destination << " " << c.makerFlag;
    }
    setup::DiscoveryFilter open;
    DiscoveredPrinter p;
    for (int flag : {0, 1, 2, -1}) {
        p.makerFlag = flag;
        EXPECT_TRUE(open.accepts(p)) << "an empty destination accepts every maker flag";
    }
}

TEST(DiscoveryFilter, ModelMustEndAtACommaOrTheListEnd) {
    const std::string list = "AB,ABC";
    EXPECT_TRUE(setup::modelAccepted(list, "ABC"));
    EXPECT_TRUE(setup::modelAccepted(list, "AB"));
    EXPECT_TRUE(setup::modelAccepted(list, "B")) << "the character before is not checked";
    // A is found only in front of a B, so no occurrence ends at a comma or at the end of the list;
    // AB passes through the comma after it, ABC through the list's end.
    EXPECT_FALSE(setup::modelAccepted(list, "A"));
    EXPECT_FALSE(setup::modelAccepted(list, "ABCD"));
    EXPECT_TRUE(setup::modelAccepted("", "anything"));
    EXPECT_TRUE(setup::modelAccepted("Arvel MFP 4200,Bressel MFP 3100", "Bressel MFP 3100"));
}

// Records every poster call; the test plays the user-interface thread.
struct Posted {
    std::mutex mutex;
    std::vector<std::function<void()>> work;
    void post(std::function<void()> fn) {
        std::lock_guard<std::mutex> lock(mutex);
        work.push_back(std::move(fn));
    }
    void runAll() {
        // The work is taken out under the lock and run after its release, so a function that posts
        // again neither blocks on the mutex nor joins this round.
        std::vector<std::function<void()>> now;
        {
            std::lock_guard<std::mutex> lock(mutex);
            now.swap(work);
        }
        for (auto& fn : now) {
            fn();
        }
    }
};

TEST(HitInbox, HitsFromAnotherThreadReachTheConsumerInOrderWithOneDrainPosted) {
    Posted posted;
    std::vector<std::string> consumed;
    auto inbox = std::make_shared<setup::HitInbox>(
        [&](DiscoveredPrinter&& p) { consumed.push_back(p.address); },
        [&](std::function<void()> fn) { posted.post(std::move(fn)); });
    setup::DiscoveryFilter filter;
    filter.modelList = "Arvel";
    inbox->begin(filter);

    std::thread discovery([&] {
        for (const char* address : {"10.0.0.1", "10.0.0.2", "10.0.0.3"}) {
            DiscoveredPrinter p;
            p.address = address;
            p.model = std::string(address) == "10.0.0.2" ? "Other" : "Arvel";
            inbox->offer(std::move(p));
        }
    });
    discovery.join(); // never waits for the consumer
    EXPECT_TRUE(consumed.empty());
    // The discovery thread has ended, so the work can be read here without its mutex.
    EXPECT_EQ(posted.work.size(), 1u) << "one drain for the hits pending together";
    posted.runAll();
    EXPECT_EQ(consumed, (std::vector<std::string>{"10.0.0.1", "10.0.0.3"}));

    DiscoveredPrinter late;
    late.address = "10.0.0.4";
    late.model = "Arvel";
    inbox->offer(late);
    inbox->close();
    posted.runAll();
    EXPECT_EQ(consumed.size(), 2u) << "nothing is delivered after close";

    inbox->offer(late);
    // runAll() has emptied the work, so an entry here could only come from the offer after
    // close().
    EXPECT_TRUE(posted.work.empty());
}

TEST(HitInbox, PostedDrainOutlivingTheInboxDoesNothing) {
    Posted posted;
    int consumed = 0;
    auto inbox = std::make_shared<setup::HitInbox>(
        [&](DiscoveredPrinter&&) { ++consumed; },
        [&](std::function<void()> fn) { posted.post(std::move(fn)); });
    inbox->begin({});
    DiscoveredPrinter p;
    p.address = "10.0.0.1";
    inbox->offer(p);
    // Drops the test's only reference while the drain is still queued. The default filter lets the
    // hit through, so the count of 0 comes from the inbox being gone.
    inbox.reset();
    posted.runAll();
    EXPECT_EQ(consumed, 0);
}

} // namespace
