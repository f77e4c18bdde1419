#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The record of one update, kept in its staging folder ("journal") so that
// a start after a crash can finish what was interrupted. The plan (folders
// to make, files to move and whether each replaces an installed file) is
// written in one piece with the mark that everything staged is on disk;
// after it come one line per file about to move and a mark when taking back
// began. Each write is synced before the change it announces is made, so a
// line cut short by a crash announces nothing that happened: it is ignored,
// and cut off before the next record is written.
class UpdateJournal {
public:
    struct File {
        std::filesystem::path relative;
        bool replaces = false; // an installed file was there when the update began
    };
    struct Plan {
        std::vector<std::filesystem::path> folders; // to be made in the target, parents first
        std::vector<File> files;
    };

    explicit UpdateJournal(const std::filesystem::path &folder);

    // Reads what an earlier run wrote; a missing or unfinished plan reads as
    // not ready, and so does a damaged one (a line this class does not write).
    void Load();
    // Writes the plan with the mark that moving may begin.
    bool Begin(const Plan &plan);
    bool NotePlacing(size_t file);
    bool NoteTakingBack();
    // Ends the record: the journal is gone from its folder, on disk, when
    // this returns true (also when there was none).
    bool Remove();

    const Plan &GetPlan() const { return m_plan; }
    bool Ready() const { return m_ready; }
    bool Placing(size_t file) const { return m_placing.count(file) != 0; }
    bool TakingBack() const { return m_takingBack; }
    bool Damaged() const { return m_damaged; }

private:
    bool Append(const std::string &text);
    void Read(const std::string &line);

    std::filesystem::path m_path;
    Plan m_plan;
    bool m_ready = false;
    std::set<size_t> m_placing;
    bool m_takingBack = false;
    bool m_damaged = false; // a plan line that is not ours: the plan is never ready
    // Where the whole lines Load read end, while a piece a crash cut short
    // follows them: the next record must not be joined to that piece.
    std::optional<off_t> m_wholeLength;
};
