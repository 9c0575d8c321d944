// The re-detection after an upgrade: its waits and probes on the virtual
// clock, what it stores and shows, and a device that comes back unreadable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ui_fixture.h"
#include "device/hardware_ids.h"
#include "platform/result_codes.h"
#include "res/resource_ids.h"
#include "upgrade/redetection.h"

namespace tavrin {
namespace {

struct Arrival {
    const char* name;
    const char* scenario;
    std::int32_t result;
    std::uint32_t probes;
};

class RedetectionTest : public ::testing::TestWithParam<Arrival> {};

// A silent upgrade, then the re-detection on this thread, as start-up runs it.
TEST_P(RedetectionTest, WaitsFiveSecondsThenProbesEverySecond) {
    const Arrival& a = GetParam();
    UiRig rig(std::string("firmware=01001B58;") + a.scenario);
    rig.StartLog();
    auto dialog = rig.MakeDialog();
    dialog->SetOptions(true, true, false, nullptr, 0);
    dialog->OnInitDialog(rig.ui.OpenView());
    ASSERT_TRUE(rig.ui.WaitForEnd());
    ASSERT_EQ(rig.ui.EndCode(), kEndUpgradeComplete);
    ASSERT_TRUE(rig.ui.WaitFor([&dialog] { return !dialog->UpgradeRunning(); }));
    rig.ui.DestroyView();

    const std::size_t sleepsBefore = rig.virtualClock.Sleeps().size();
    const std::size_t probesBefore = rig.devices->ProbeTimesMs().size();
    const std::uint64_t start = rig.virtualClock.ElapsedMs();

    EXPECT_EQ(dialog->HandleDeviceArrival(), a.result);

    // 5 s, then 1 s after every probe that failed, the last one included
    std::vector<std::uint32_t> expectedSleeps = {kDriverReloadWaitMs};
    const std::uint32_t failed = a.result == ResultSuccess ? a.probes - 1 : a.probes;
    expectedSleeps.insert(expectedSleeps.end(), failed, kDriverProbeIntervalMs);
    EXPECT_EQ(rig.SleepsSince(sleepsBefore), expectedSleeps);
    std::vector<std::uint64_t> probes = rig.devices->ProbeTimesMs();
    probes.erase(probes.begin(), probes.begin() + static_cast<std::ptrdiff_t>(probesBefore));
    ASSERT_EQ(probes.size(), a.probes);
    for (std::size_t i = 0; i < probes.size(); ++i) {
        EXPECT_EQ(probes[i] - start, 5000u + 1000u * i) << i;
    }
    EXPECT_TRUE(rig.ui.ControlChanges().empty());

    dialog.reset();
    const std::string log = rig.StopLog();
    const std::string devId =
        MakeHardwareIdText(static_cast<std::uint16_t>(TAVRIN_VENDOR_ID), 0x7A02);
    EXPECT_EQ(Occurrences(log, "HandleDeviceArrival() - DevID[" + devId + "]\n"), 1u);
}

// The same waits through a whole silent run: the re-detection after the
// dialog has ended, as the exit code's source. The upgrade itself waits for
// nothing here, so every wait of the run is the re-detection's.
TEST_P(RedetectionTest, AWholeSilentRunWaitsFiveSecondsThenProbesEverySecond) {
    const Arrival& a = GetParam();
    UiRig rig(std::string("firmware=01001B58;") + a.scenario);

    EXPECT_EQ(rig.RunApp({"/s"}), a.result);

    std::vector<std::uint32_t> expectedSleeps = {kDriverReloadWaitMs};
    const std::uint32_t failed = a.result == ResultSuccess ? a.probes - 1 : a.probes;
    expectedSleeps.insert(expectedSleeps.end(), failed, kDriverProbeIntervalMs);
    EXPECT_EQ(rig.SleepsSince(0), expectedSleeps);
    const std::vector<std::uint64_t> probes = rig.devices->ProbeTimesMs();
    ASSERT_EQ(probes.size(), a.probes);
    for (std::size_t i = 0; i < probes.size(); ++i) EXPECT_EQ(probes[i], 5000u + 1000u * i) << i;
    EXPECT_EQ(Occurrences(rig.AppLog(), "Complete with Return Code = 0x"), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Reload, RedetectionTest,
    ::testing::Values(
        Arrival{"BackAtTheFirstProbe", "reload=3", ResultSuccess, 1},
        Arrival{"BackAtTheThirdProbe", "reload=7", ResultSuccess, 3},
        Arrival{"BackAtTheLastProbe", "transport=legacy;reload=24", ResultSuccess, 20},
        Arrival{"NeverBack", "reload=never", ResultDriverNotLoaded, 20},
        // a problem of the "loaded" kind counts as back; one of the other kind not
        Arrival{"ProblemDisabled", "reload=3;problem=22", ResultSuccess, 1},
        Arrival{"ProblemFailedStart", "reload=3;problem=10", ResultDriverNotLoaded, 20}),
    [](const ::testing::TestParamInfo<Arrival>& info) { return info.param.name; });

TEST(RedetectionTest, StoresWhatTheDeviceNowReports) {
    UiRig rig("firmware=01021B58;reload=3");
    rig.StartLog();
    auto dialog = rig.MakeDialog();
    dialog->SetOptions(true, true, false, nullptr, 0);
    dialog->OnInitDialog(rig.ui.OpenView());
    ASSERT_TRUE(rig.ui.WaitForEnd());
    ASSERT_TRUE(rig.ui.WaitFor([&dialog] { return !dialog->UpgradeRunning(); }));
    EXPECT_EQ(dialog->FirmwareVersionText(), "1.2.131024");

    EXPECT_EQ(dialog->HandleDeviceArrival(), ResultSuccess);
    EXPECT_EQ(dialog->DeviceProductId(), 0x7A02);
    EXPECT_EQ(dialog->DeviceMajor(), 1);
    EXPECT_EQ(dialog->DeviceMinor(), 0);
    EXPECT_EQ(dialog->DeviceDate(), 7001);
    EXPECT_EQ(dialog->FirmwareVersionText(), "1.0.131025");
    dialog.reset();
    const std::string log = rig.StopLog();
    EXPECT_EQ(Occurrences(log, "Device init [1]\n"), 1u);  // the filter was accepted again
    EXPECT_EQ(Occurrences(log, "Current File Version : 1.0.131025\n"), 1u);
}

TEST(RedetectionTest, UnreadableDeviceKeepsWhatTheDialogKnew) {
    // Back with a problem of the loaded kind: nothing can be opened or asked.
    UiRig rig("firmware=01021B58;reload=3;problem=22");
    rig.StartLog();
    auto dialog = rig.MakeDialog();
    dialog->SetOptions(true, true, false, nullptr, 0);
    dialog->OnInitDialog(rig.ui.OpenView());
    ASSERT_TRUE(rig.ui.WaitForEnd());
    ASSERT_TRUE(rig.ui.WaitFor([&dialog] { return !dialog->UpgradeRunning(); }));

    EXPECT_EQ(dialog->HandleDeviceArrival(), ResultSuccess);
    EXPECT_EQ(dialog->DeviceProductId(), 0x7A02);
    EXPECT_EQ(dialog->FirmwareVersionText(), "1.2.131024");
    dialog.reset();
    const std::string log = rig.StopLog();
    EXPECT_EQ(Occurrences(log, "Device init [0]\n"), 1u);
    EXPECT_EQ(Occurrences(log, "Current File Version"), 0u);
    EXPECT_EQ(Occurrences(log, "HandleDeviceArrival() - device information not read\n"), 1u);
}

struct Shown {
    const char* name;
    const char* scenario;
    const char* version;  // nullptr: text 115
    unsigned status;
};

class UiRedetectionShownTest : public ::testing::TestWithParam<Shown> {};

TEST_P(UiRedetectionShownTest, InteractiveRunShowsTheOutcome) {
    const Shown& s = GetParam();
    UiRig rig(std::string("firmware=01021B58;") + s.scenario);
    auto dialog = rig.MakeDialog();
    dialog->SetOptions(false, true, false, nullptr, 0);
    CFlashDlg* raw = dialog.get();
    rig.ui.AfterInit(FakeUi::PressUpgrade());
    rig.ui.When([raw] { return !raw->UpgradeRunning(); }, FakeUi::PressClose());
    EXPECT_EQ(dialog->DoModal(), kEndClosed);

    auto text = [&rig](unsigned id) { return rig.resources->LoadText(id); };
    const std::string version = s.version != nullptr ? s.version : text(IDS_UNKNOWN_VERSION);
    EXPECT_EQ(rig.ui.VersionText(), text(IDS_CURRENT_VERSION) + version);
    EXPECT_EQ(rig.ui.StatusText(), text(s.status));
    EXPECT_TRUE(rig.ui.Enabled(ViewButton::Close));
    EXPECT_FALSE(rig.ui.Enabled(ViewButton::Upgrade));
    EXPECT_EQ(dialog->GetResultCode(), ResultSuccess);
}

INSTANTIATE_TEST_SUITE_P(
    Ui, UiRedetectionShownTest,
    ::testing::Values(Shown{"Back", "reload=3", "1.0.131025", IDS_DONE},
                      Shown{"NeverBack", "transport=legacy;reload=never", nullptr,
                            IDS_DRIVER_NOT_LOADED},
                      // back, but unreadable: no stale version, still done
                      Shown{"BackUnreadable", "reload=3;problem=22", nullptr, IDS_DONE}),
    [](const ::testing::TestParamInfo<Shown>& info) { return info.param.name; });

// The one trigger: the Upgraded outcome's rule. An interactive run has the
// re-detection on the worker, before it ends; a silent one once the dialog
// has ended, in DoModal on the dialog's own thread, after the worker, and
// its code becomes the result. Either way it runs once.
TEST(UiRedetectionTriggerTest, RunsOnceWhereTheModeSays) {
    struct Case {
        const char* scenario;
        bool silent;
        int endCode;
        std::int32_t result;
    };
    const Case cases[] = {
        {"reload=3", true, kEndUpgradeComplete, ResultSuccess},
        {"transport=legacy;reload=never", true, kEndUpgradeComplete, ResultDriverNotLoaded},
        {"reload=3", false, kEndClosed, ResultSuccess},
        {"transport=legacy;reload=never", false, kEndClosed, ResultSuccess},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scenario) + (c.silent ? " /s" : ""));
        UiRig rig(std::string("firmware=01001B58;") + c.scenario);
        rig.StartLog();
        auto dialog = rig.MakeDialog();
        dialog->SetOptions(c.silent, true, false, nullptr, 0);
        CFlashDlg* raw = dialog.get();
        if (!c.silent) {
            rig.ui.AfterInit(FakeUi::PressUpgrade());
            rig.ui.When([raw] { return !raw->UpgradeRunning(); }, FakeUi::PressClose());
        }
        EXPECT_EQ(dialog->DoModal(), c.endCode);
        EXPECT_EQ(dialog->GetResultCode(), c.result);
        dialog.reset();

        const std::string log = rig.StopLog();
        EXPECT_EQ(Occurrences(log, "HandleDeviceArrival()\n"), 1u);
        const std::size_t redetection = log.find("HandleDeviceArrival()\n");
        const std::size_t workerDone = log.find("CFlashDlg::FlashFirmwareThreadProc - Done");
        ASSERT_NE(workerDone, std::string::npos);
        if (c.silent) {
            EXPECT_GT(redetection, workerDone);
        } else {
            EXPECT_LT(redetection, workerDone);
        }
    }
}

}  // namespace
}  // namespace tavrin
