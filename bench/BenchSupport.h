// What the operation benchmarks share: wall and processor time, the peak memory of a phase, a fatal engine error,
// and an operator that answers Yes to every question without showing anything.
#pragma once

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>

#include "jet/Status.h"
#include "shell/Operator.h"

namespace bench {

// Peak resident memory of the process since the last resetPeak(), in KB (-1 when unknown).
inline long peakKb() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}
inline void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

inline double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Processor time of the whole process.
inline double cpuSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

[[noreturn]] inline void die(const std::string& what, const jet::Status& s) {
    std::cerr << what << ": " << s.toString() << "\n";
    std::exit(1);
}

// Answers Yes to every question and shows nothing; counts the message boxes.
class SilentOperator : public shell::Operator {
public:
    explicit SilentOperator(std::string archive) : m_archive(std::move(archive)) {}
    shell::Answer messageBox(const shell::Message& m) override {
        ++messages;
        return m.buttons == shell::Buttons::Ok ? shell::Answer::Ok : shell::Answer::Yes;
    }
    std::string inputBox(const std::string&, const std::string&, const std::string&) override { return {}; }
    std::string fileDialog(const shell::FileRequest&) override { return m_archive; }
    std::string pickList(const shell::PickRequest&) override { return {}; }
    void setStatus(const std::string& text) override { m_status = text; }
    std::string status() const override { return m_status; }
    void doEvents() override {}
    long messages = 0;

private:
    std::string m_archive;
    std::string m_status;
};

}  // namespace bench
