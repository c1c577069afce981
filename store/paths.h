#pragma once
// Paths of the data files under the root chosen at start. File names stay as documented.
#include <string>

namespace qv {

// The two directories of the root: the data files, and one file per stored PO.
constexpr const char* data_dir = "data";
constexpr const char* purch_dir = "purch";

// Relative names of the file set.
constexpr const char* vendor_dat = "data/vendor.dat";
constexpr const char* invitems_dat = "data/invitems.dat";
constexpr const char* categor_dat = "data/categor.dat";
constexpr const char* shipaddr_dat = "data/shipaddr.dat";
constexpr const char* orderitm_dat = "data/orderitm.dat";
constexpr const char* postart_dat = "data/postart.dat";
constexpr const char* printer_cfg = "data/printer.cfg";
constexpr const char* sysmaint_tmp = "data/sysmaint.tmp";
constexpr const char* porders_idx = "porders.idx";
constexpr const char* newpurch_idx = "newpurch.idx";
// The lines PDF documents head each PO with, written by hand.
constexpr const char* company_txt = "company.txt";
// The commit records of the two jobs that change several files (po_commit.h, print_commit.h).
constexpr const char* po_commit_dat = "data/pocommit.dat";
constexpr const char* po_begun_dat = "data/pobegun.dat";
constexpr const char* print_commit_dat = "data/prcommit.dat";
// The root's lock (lock.h) and the record of a restore under way (root.h).
constexpr const char* lock_file = ".quorvane.lock";
constexpr const char* restore_record = ".quorvane.restore";
// The printer ports' default targets, appended to.
constexpr const char* lpt_files[3] = {"", "LPT1.PRN", "LPT2.PRN"};

// Root + "/" + relative name.
std::string data_path(const char* relative);
// The file of PO `number`: root + "/purch/%.0f.PUR".
std::string po_path(float number);
// The number of a PO file's name ("1005.PUR"), or -1 for any other name.
double po_file_number(const std::string& name);

}  // namespace qv
