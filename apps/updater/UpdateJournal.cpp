/*
 * Keeps an update's journal as a text file with one record per line, appended and synced on each
 * write, and rebuilds its state by reading back only whole lines. Begin writes the plan and its
 * ready mark in one write. NotePlacing and NoteTakingBack add lines that Read accepts only after
 * that mark. Remove unlinks the file and syncs its folder.
 */
#include "UpdateJournal.h"

#include "EntryName.h"
#include "FileHandle.h"
#include "FolderSync.h"
#include "WriteAll.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Paths go on one line each: "\" and line breaks are escaped.
std::string Escape(const std::string &text) {
    // A backslash is doubled and a line break becomes a backslash followed by n, so no path can
    // split a record.
    std::string out;
    for (const char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

std::string Unescape(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash followed by n reads as a line break, and followed by anything else as that
        // character; a lone backslash at the end is kept.
        if (text[i] == '\\' && i + 1 < text.size()) {
            ++i;
            out += text[i] == 'n' ? '\n' : text[i];
        } else {
            out += text[i];
        }
    }
    return out;
}

bool ReadIndex(const std::string &text, size_t &index) {
    // At most 18 digits, so stoull cannot overflow or throw; an empty, signed or spaced index
    // reads as no index.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 18) {
        return false;
    }
    index = std::stoull(text);
    return true;
}

} // namespace

UpdateJournal::UpdateJournal(const fs::path &folder) : m_path(folder / "journal") {}

void UpdateJournal::Load() {
    std::ifstream in(m_path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    size_t start = 0;
    // Only whole lines count: a piece without its line end was cut by a crash.
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        Read(text.substr(start, end - start));
        start = end + 1;
    }
    // Example: after two whole 9-byte lines, a crash left "rea"; start is 18, the plan stays not
    // ready, and the next Append truncates the file to 18 bytes first.
    if (start < text.size()) {
        m_wholeLength = off_t(start);
    }
}

void UpdateJournal::Read(const std::string &line) {
    const std::string word = line.substr(0, line.find(' '));
    const std::string rest = line.size() > word.size() ? line.substr(word.size() + 1) : "";
    size_t index = 0;
    if (m_damaged) {
        return;
    }
    // Before the ready mark, any line other than a plan line, or a path IsSafeEntryName refuses,
    // damages the journal, and every later line is then ignored.
    if (!m_ready) {
        const bool fileLine = word == "file" && rest.size() > 2 && (rest[0] == '0' || rest[0] == '1') && rest[1] == ' ';
        const std::string path = Unescape(fileLine ? rest.substr(2) : rest);
        if (word == "ready") {
            m_ready = true;
        } else if (!IsSafeEntryName(path)) {
            m_damaged = true; // paths lead below the target only, as the package's names did
        } else if (fileLine) {
            m_plan.files.push_back({path, rest[0] == '1'});
        } else if (word == "folder") {
            m_plan.folders.emplace_back(path);
        } else {
            m_damaged = true;
        }
    } else if (word == "place" && ReadIndex(rest, index) && index < m_plan.files.size()) {
        m_placing.insert(index);
    } else if (word == "back") {
        m_takingBack = true;
    }
}

bool UpdateJournal::Begin(const Plan &plan) {
    std::string text;
    for (const auto &folder : plan.folders) {
        text += "folder " + Escape(folder.string()) + "\n";
    }
    for (const auto &file : plan.files) {
        text += std::string("file ") + (file.replaces ? "1 " : "0 ") + Escape(file.relative.string()) + "\n";
    }
    text += "ready\n";
    // Syncing the folder makes the journal's own name durable; the plan is adopted only once both
    // succeed.
    if (!Append(text) || !SyncFolder(m_path.parent_path())) {
        return false;
    }
    m_plan = plan;
    m_ready = true;
    return true;
}

bool UpdateJournal::NotePlacing(size_t file) {
    m_placing.insert(file);
    return Append("place " + std::to_string(file) + "\n");
}

bool UpdateJournal::NoteTakingBack() {
    m_takingBack = true;
    return Append("back\n");
}

bool UpdateJournal::Remove() {
    return (unlink(m_path.c_str()) == 0 || errno == ENOENT) && SyncFolder(m_path.parent_path());
}

// Written and on disk before it returns; a cut piece left by a crash goes
// first, so the record starts a line of its own.
bool UpdateJournal::Append(const std::string &text) {
    FileHandle file(open(m_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
    // The cut piece Load found is truncated away on the first append only; its length is then
    // forgotten.
    if (file.Fd() < 0 || (m_wholeLength && ftruncate(file.Fd(), *m_wholeLength) != 0)) {
        return false;
    }
    m_wholeLength.reset();
    return WriteAll(file.Fd(), text.data(), text.size()) && file.Sync();
}
