/*
 * Swaps a directory tree by two renames, root to aside and then fresh to root, while a journal
 * beside the root names all three. swap_root writes the journal before the first rename and
 * removes it after the second, undoing the first if the second fails. finish_root_swap reads a
 * journal left behind and tells from which directories exist how far the swap got. A lock on the
 * journal makes it wait for a swap at work, and a second lock, on the new tree's lock file,
 * outlasts the swap.
 */
#include "store/root_swap.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "store/fault.h"
#include "store/files.h"
#include "store/record_io.h"

namespace qv {

namespace {

namespace fsys = std::filesystem;

// lstat does not follow links, so a link whose target is gone still counts as a taken name.
bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The journal's lines: the root, the new tree, the old tree's place.
std::string journal_text(const std::string& root, const std::string& fresh, const std::string& aside) {
    // Each value runs to the end of its line, so field can read back a path holding spaces or "=",
    // but not one holding a line break.
    return "quorvane root swap\nroot=" + root + "\nfresh=" + fresh + "\naside=" + aside + "\n";
}

std::string field(const std::string& text, const std::string& name) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(name + "=", 0) == 0) return line.substr(name.size() + 1);
    return "";
}

// Renames and makes the rename durable.
bool move(const std::string& from, const std::string& to) {
    return rename_file(from.c_str(), to.c_str()) && sync_directory(to.c_str());
}

// Writes the journal beside the root, locked before it takes its name so that no start-up
// can read it as cut short while this process works; the descriptor, or -1.
int write_journal(const std::string& journal, const std::string& text) {
    const std::string fresh = journal + ".new";
    std::remove(fresh.c_str());
    FILE* out = std::fopen(fresh.c_str(), "wbx");
    if (!out) return -1;
    // The duplicate shares the open file with `out`, so the lock taken through it survives the
    // fclose below and lasts until the returned descriptor is closed.
    const int fd = dup(fileno(out));
    bool ok = fd >= 0 && flock(fd, LOCK_EX) == 0 && write_bytes(out, text.data(), text.size()) && sync_stream(out);
    // Drops what is still buffered, so that fclose does not try to write it again after the
    // failure.
    if (!ok) __fpurge(out);
    ok = std::fclose(out) == 0 && ok;
    if (ok) fault::reached("swap.journal_unnamed");
    const bool renamed = ok && rename_file(fresh.c_str(), journal.c_str());
    ok = renamed && sync_directory(journal.c_str());
    if (!ok) {
        const int saved = errno;
        // The file has one of two names by now, and `renamed` tells which to remove.
        std::remove((renamed ? journal : fresh).c_str());
        if (fd >= 0) close(fd);
        errno = saved;
        return -1;
    }
    fault::reached("swap.journal_written");
    return fd;
}

bool remove_journal(const std::string& journal) {
    return std::remove(journal.c_str()) == 0 && sync_directory(journal.c_str());
}

// Takes the lock of the tree about to become the root, for as long as this process lives.
bool lock_tree(const std::string& tree) {
    const int fd = open((tree + "/" + lock_file).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // The descriptor is left open on purpose, since closing it would give up the lock. LOCK_NB
    // makes a tree locked elsewhere fail at once instead of waiting.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    close(fd);
    return false;
}

}  // namespace

std::string swap_place(const std::string& root) {
    std::error_code ec;
    fsys::path p = root;
    // The limit of 40 ends a loop of links. A relative target counts from the link's own
    // directory: /srv/data leading to vol/d gives /srv/vol/d.
    for (int hops = 0; hops < 40 && fsys::is_symlink(p, ec); ++hops) {
        const fsys::path target = fsys::read_symlink(p, ec);
        if (ec) break;
        p = (target.is_absolute() ? target : p.parent_path() / target).lexically_normal();
    }
    return p.string();
}

std::string fresh_tree_of(const std::string& root) { return root + ".restore-new"; }
std::string swap_journal_of(const std::string& root) { return root + ".restore-journal"; }

bool write_new_file(const std::string& path, const std::function<bool(FILE*)>& write, std::time_t mtime) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    FILE* out = fdopen(fd, "wb");
    if (!out) {
        const int saved = errno;
        close(fd);
        unlink(path.c_str());
        errno = saved;
        return false;
    }
    bool ok = write(out) && sync_stream(out);
    // Set after the data is out, since a later write would move the time again. Failing to set it
    // does not fail the file.
    if (ok && mtime) {
        const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
        futimens(fd, times);
    }
    if (!ok) __fpurge(out);
    const int saved = errno;
    ok = std::fclose(out) == 0 && ok;
    if (!ok) {
        unlink(path.c_str());
        // `write` may fail without setting errno; EIO then keeps the promise of a reason.
        errno = saved ? saved : EIO;
    }
    return ok;
}

bool swap_root(const std::string& root, const std::string& fresh, const std::string& aside, std::string& error) {
    const std::string journal = swap_journal_of(root);
    // Reads errno when called, so it must run before any clean-up call that could change it.
    auto failed = [&error](const std::string& what) {
        error = what + ": " + std::strerror(errno);
        return false;
    };
    // The lock belongs to the open file, not to its path, so it still holds once the tree has
    // taken the root's name.
    if (!lock_tree(fresh)) return failed("cannot lock " + fresh);
    const int held = write_journal(journal, journal_text(root, fresh, aside));
    if (held < 0) return failed("cannot write the journal " + journal);
    // One directory holds all three names: the journal's sync covers both renames.
    if (!rename_file(root.c_str(), aside.c_str())) {
        failed("cannot move " + root + " to " + aside);
        remove_journal(journal);
        return false;
    }
    fault::reached("swap.aside");
    if (!rename_file(fresh.c_str(), root.c_str())) {
        failed("cannot move " + fresh + " to " + root);
        // If this undo fails, no root exists but fresh and aside do, the state from which
        // finish_root_swap moves fresh into place.
        if (!rename_file(aside.c_str(), root.c_str())) {
            error += "; the journal " + journal + " stays for the next start-up to finish the restore";
            return false;
        }
        remove_journal(journal);
        return false;
    }
    fault::reached("swap.swapped");
    if (!remove_journal(journal))
        return failed("the data is restored, but the journal " + journal + " could not be removed");
    // Released after the journal is gone, so a start-up waiting for the lock finds the name
    // missing and has nothing to finish.
    close(held);
    return true;
}

swap_outcome finish_root_swap(const std::string& given) {
    const std::string root = swap_place(given);
    const std::string journal = swap_journal_of(root);
    swap_outcome out;
    // A journal killed before it took its name: stale once no restore holds it.
    const std::string unnamed = journal + ".new";
    if (const int fd = open(unnamed.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) unlink(unnamed.c_str());
        close(fd);
    }
    const int fd = open(journal.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    // A restore at work holds the journal until it is done with it.
    struct stat held, now;
    // The wait can end with the journal removed or replaced, so the inode under the name must
    // still be that of the file opened here.
    if (flock(fd, LOCK_EX) != 0 || fstat(fd, &held) != 0 || stat(journal.c_str(), &now) != 0 ||
        held.st_ino != now.st_ino) {
        close(fd);
        return out;
    }
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0 && text.size() < 65536;)
        text.append(buf, static_cast<size_t>(n));
    const std::string fresh = field(text, "fresh"), aside = field(text, "aside");
    // Before the first rename root and fresh exist, between the two fresh and aside, after the
    // second root and aside. The branches below match these states.
    const bool has_root = exists(root), has_fresh = !fresh.empty() && exists(fresh),
               has_aside = !aside.empty() && exists(aside);
    std::error_code ec;
    if (has_root && has_fresh && !has_aside) {
        // Cut short before the old data moved: nothing was changed.
        fsys::remove_all(fresh, ec);
        if (!ec && remove_journal(journal))
            out.message =
                "a restore into " + root + " was cut short before it changed anything; its unfinished copy was removed";
    } else if (!has_root && has_fresh && has_aside) {
        // The journal goes last: a stop between the two steps leaves a root without fresh, and the
        // next run just removes the journal.
        if (move(fresh, root) && remove_journal(journal))
            out.message = "a restore into " + root +
                          " was cut short half-way and is now finished; the data it replaced is in " + aside;
    } else if (has_root && !has_fresh) {
        if (remove_journal(journal))
            out.message = "a restore into " + root + " had finished; the data it replaced is in " + aside;
    }
    // No message means that a step failed or that the directories fit none of the states, such as
    // all three being present.
    if (out.message.empty()) {
        out.blocked = true;
        out.message = "a restore into " + root + " was cut short and could not be finished (" +
                      std::strerror(errno ? errno : EIO) + "); its journal " + journal +
                      " names the directories; put " + (has_aside ? aside : fresh) + " back as " + root +
                      " and remove the journal";
    }
    close(fd);
    return out;
}

}  // namespace qv
