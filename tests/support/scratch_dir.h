// A scratch folder for tests, and reading a host file whole.
#pragma once
#include <string>
#include <vector>

// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes (read-only files and folders included).
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return root_; }
    std::string operator/(const std::string& rel) const { return root_ + "/" + rel; }

    void mkdirs(const std::string& rel) const;                           // with its parents
    void write(const std::string& rel, const std::string& bytes) const;  // parents created
    std::string read(const std::string& rel) const;                      // "" when missing
    bool exists(const std::string& rel) const;
    void set_readonly(const std::string& rel) const;  // owner loses write permission
    // Every file below `rel`, as paths relative to it, sorted.
    std::vector<std::string> files_below(const std::string& rel = "") const;

private:
    std::string root_;
};

// Reads a whole host file ("" when missing).
std::string read_host_file(const std::string& path);
