// The Qt application object of a test program: made before its first test and deleted after its
// last, offscreen unless the environment chooses a platform; closing the last window never quits
// it. One line in a test file makes it:
//
//   [[maybe_unused]] auto* const g_qt = testsupport::addQtApplication<QApplication>("shell_tests");
#pragma once

#include <QtGlobal>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace testsupport {

template <typename Application>
class QtApplicationEnvironment final : public ::testing::Environment {
public:
    explicit QtApplicationEnvironment(std::string name) : m_name(std::move(name)) {}

    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        m_argv[0] = m_name.data();
        m_application = std::make_unique<Application>(m_argc, m_argv);
        Application::setQuitOnLastWindowClosed(false);
    }
    void TearDown() override { m_application.reset(); }

private:
    std::string m_name;
    int m_argc = 1;
    char* m_argv[2] = {nullptr, nullptr};
    std::unique_ptr<Application> m_application;
};

template <typename Application>::testing::Environment* addQtApplication(const char* name) {
    return ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment<Application>(name));
}

} // namespace testsupport
