#pragma once

// Owns an open file's descriptor; Close reports whether written data reached
// the file.
class FileHandle {
public:
    explicit FileHandle(int fd) : m_fd(fd) {}
    ~FileHandle();
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;

    int Fd() const { return m_fd; }
    bool Sync() const;
    bool Close();

private:
    int m_fd;
};
