// SPDX-License-Identifier: GPL-3.0-or-later
// zjig history: the bench notebook read back. The listing (filtered by
// board, hash, failures, date; as lines, JSON or CSV), one job in full, an
// archived image copied out, a customer's report page, a board forgotten,
// and the known-good catalogue. No JIG is opened.
#include <CLI/CLI.hpp>

#include "base/dump_check.h"
#include "base/files.h"
#include "base/sha256.h"
#include "cli/runtime.h"
#include "notebook/archive.h"
#include "notebook/job_text.h"
#include "notebook/recorder.h"
#include "notebook/store.h"

namespace zjig::cli {

namespace {

// The memo whose lines are this command's output: listJobs and showJob mark it with printMemo and
// then hand it every line at once.
constexpr const char* kHistoryMemo = "History_memo";

// One request shared by `history` and all its subcommands; each subcommand fills only the fields
// it reads. file serves both restore and good add, and board serves both forget and good add,
// while filter belongs to the listing alone.
struct HistoryRequest {
    notebook::JobFilter filter;
    bool json = false;
    bool csv = false;
    int64_t id = 0;
    std::string file;
    std::string html;
    std::string board;
    std::string note;
    bool before = false;
};

// The notebook of this run, its journal taken in; null after an error line.
std::unique_ptr<notebook::Store> openStore(Runtime& rt, const char* what) {
    // An empty path means there is no notebook to open, and that is an error for every history
    // subcommand.
    const std::string path = frontend::notebookPath(rt.options);
    if (path.empty()) {
        rt.port->printError(std::string(what) +
                            ": no notebook (--no-notebook, or no data folder is known)");
        return nullptr;
    }
    // Troubles met while opening the notebook come through the callback and are printed at once as
    // "warning:" lines without stopping the run. Only a null store, with `problem` filled, becomes
    // the one error line.
    CliPort* port = rt.port.get();
    std::string problem;
    auto store = notebook::openNotebook(
        path, [port](const std::string& text) { port->printNotice(NoticeKind::Warning, text); },
        problem);
    // Every failure path here prints exactly one error line prefixed with `what`, so callers only
    // return kExitFailed.
    if (!store) rt.port->printError(std::string(what) + ": " + problem);
    return store;
}

int listJobs(Runtime& rt, const HistoryRequest& request) {
    auto store = openStore(rt, "history");
    if (!store) return kExitFailed;
    std::vector<std::string> lines;
    // The JSON form is an opening "[" line, one job object per line, and a closing "]" line. The
    // other forms start with their own header line.
    if (request.json)
        lines.emplace_back("[");
    else
        lines.push_back(request.csv ? notebook::csvHeader() : notebook::listingHeader());
    const std::string why = store->eachJob(request.filter, [&](const notebook::NotebookJob& job) {
        if (request.json) {
            // lines[0] is "[", so a size above 1 means a job line already stands before this one.
            // The comma is added to that earlier line, so the last job gets none. For two jobs the
            // lines are "[", "{…},", "{…}", "]".
            if (lines.size() > 1) lines.back() += ',';
            lines.push_back(notebook::jobJson(job));
        } else {
            lines.push_back(request.csv ? notebook::csvRow(job) : notebook::listingLine(job));
        }
    });
    // Lines are gathered before anything is printed, so a notebook error leaves standard output
    // empty instead of showing half a listing.
    if (!why.empty()) {
        rt.port->printError("history: " + why);
        return kExitFailed;
    }
    if (request.json) lines.emplace_back("]");
    // Marks the memo as output first, so the lines appended next go to standard output.
    rt.port->printMemo(kHistoryMemo);
    rt.port->appendLines(kHistoryMemo, lines);
    return kExitOk;
}

// The notebook and the job ID names, for a subcommand about one job.
struct OneJob {
    // The store is handed back with the job so the notebook stays open for the caller.
    std::unique_ptr<notebook::Store> store;
    notebook::NotebookJob job;
    std::string archive;  // the notebook's archive folder
};

// Empty after an error line.
std::optional<OneJob> openJob(Runtime& rt, int64_t id, const char* what) {
    OneJob one;
    one.store = openStore(rt, what);
    if (!one.store) return std::nullopt;
    std::optional<notebook::NotebookJob> job;
    // Two failures are kept apart here: a lookup that failed (why is set) and an id with no job
    // (empty why, empty result).
    if (const std::string why = one.store->job(id, job); !why.empty()) {
        rt.port->printError(std::string(what) + ": " + why);
        return std::nullopt;
    }
    if (!job) {
        rt.port->printError(std::string(what) + ": no job " + std::to_string(id));
        return std::nullopt;
    }
    one.job = std::move(*job);
    // The archive folder is derived from the notebook's path, so every subcommand finds the same
    // archive for the same notebook.
    one.archive = notebook::archiveFolder(one.store->path());
    return one;
}

int showJob(Runtime& rt, const HistoryRequest& request) {
    const auto one = openJob(rt, request.id, "history show");
    if (!one) return kExitFailed;
    const auto* job = &one->job;
    const std::string& archive = one->archive;
    std::vector<std::string> lines = notebook::jobDetails(*job);
    // The "archived" line only appears for a job that has content. It says whether the archive
    // holds a copy under that content's SHA-256.
    if (job->content)
        lines.push_back(std::string("archived: ") +
                        (notebook::isArchived(archive, job->content->sha256) ? "yes" : "no"));
    rt.port->printMemo(kHistoryMemo);
    rt.port->appendLines(kHistoryMemo, lines);
    return kExitOk;
}

int restoreJob(Runtime& rt, const HistoryRequest& request) {
    const auto one = openJob(rt, request.id, "history restore");
    if (!one) return kExitFailed;
    const auto* job = &one->job;
    const std::string& archive = one->archive;
    // --before picks the chip's content found before the job's write. Otherwise it picks the job's
    // own dump or image. Either may be absent.
    const auto& content = request.before ? job->chipBefore : job->content;
    if (!content) {
        rt.port->printError("history restore: job " + std::to_string(request.id) + " keeps no " +
                            (request.before ? "content of the chip before" : "dump or image"));
        return kExitFailed;
    }
    // Checked before restoring so that a missing copy gets its own message naming the hash.
    if (!notebook::isArchived(archive, content->sha256)) {
        rt.port->printError("history restore: the archive holds no copy of " + content->sha256);
        return kExitFailed;
    }
    if (const std::string why = notebook::restoreArchived(archive, content->sha256, request.file);
        !why.empty()) {
        rt.port->printError("history restore: " + why);
        return kExitFailed;
    }
    rt.port->printNotice(NoticeKind::Info, request.file + ": " + std::to_string(content->size) +
                                               " bytes, SHA-256 " + content->sha256 + " (job " +
                                               std::to_string(request.id) + ")");
    return kExitOk;
}

int reportJob(Runtime& rt, const HistoryRequest& request) {
    const auto one = openJob(rt, request.id, "history report");
    if (!one) return kExitFailed;
    const auto* job = &one->job;
    const std::string& archive = one->archive;
    // The page is told separately whether each of the two contents has an archived copy; an absent
    // content counts as not archived.
    const std::string page = notebook::jobReportHtml(
        *job, job->content && notebook::isArchived(archive, job->content->sha256),
        job->chipBefore && notebook::isArchived(archive, job->chipBefore->sha256));
    DumpFile out;
    std::string why = out.open(request.html);
    // The page is written only if open succeeded. A failed write discards the file and its problem
    // is named through fileProblem, so commit runs only when open and write both went well.
    if (why.empty() && !out.write(reinterpret_cast<const uint8_t*>(page.data()), page.size())) {
        why = fileProblem(request.html, out.lastError());
        out.discard();
    }
    if (why.empty()) why = out.commit();
    if (!why.empty()) {
        rt.port->printError("history report: " + why);
        return kExitFailed;
    }
    return kExitOk;
}

int forgetBoard(Runtime& rt, const HistoryRequest& request) {
    auto store = openStore(rt, "history forget");
    if (!store) return kExitFailed;
    size_t deleted = 0;
    std::vector<std::string> released;
    // Besides the error text, forgetBoard reports how many jobs it deleted and the hashes of
    // archived images no remaining entry uses.
    if (const std::string why = store->forgetBoard(request.board, deleted, released);
        !why.empty()) {
        rt.port->printError("history forget: " + why);
        return kExitFailed;
    }
    const std::string archive = notebook::archiveFolder(store->path());
    size_t removed = 0;
    // Only copies that removeArchived reports as removed are counted, so the count can be smaller
    // than the released list. For example, 3 hashes released with one copy already gone gives "2
    // archived images removed".
    for (const auto& sha : released) removed += notebook::removeArchived(archive, sha) ? 1 : 0;
    rt.port->printNotice(NoticeKind::Info, "board " + request.board + ": " +
                                               std::to_string(deleted) + " jobs forgotten, " +
                                               std::to_string(removed) +
                                               " archived images removed");
    return kExitOk;
}

int addKnownGood(Runtime& rt, const HistoryRequest& request) {
    LoadedFile loaded;
    // An empty file is refused as well as an unreadable one, and both give one error line through
    // fileProblem.
    if (const std::string why = readRegularFile(request.file, kMaxCheckedBytes, loaded);
        !why.empty() || loaded.bytes.empty()) {
        rt.port->printError("history good add: " +
                            fileProblem(request.file, why.empty() ? "the file is empty" : why));
        return kExitFailed;
    }
    // A size larger than the bytes read means the file exceeds kMaxCheckedBytes and was only
    // partly read. The file is checked before the notebook is opened, so a bad file never opens
    // it.
    if (loaded.size != loaded.bytes.size()) {
        rt.port->printError("history good add: " + fileProblem(request.file, "too large"));
        return kExitFailed;
    }
    auto store = openStore(rt, "history good add");
    if (!store) return kExitFailed;
    notebook::KnownGood entry;
    // The hash is taken over the whole file, which lets later reads or writes of the same content
    // match this entry.
    entry.sha256 = sha256Hex(loaded.bytes.data(), loaded.bytes.size());
    entry.size = loaded.size;
    entry.board = request.board;
    entry.note = request.note;
    entry.added = notebook::utcText(std::chrono::system_clock::now());
    // entry.id, printed below, is read only after addKnownGood has run.
    if (const std::string why = store->addKnownGood(entry); !why.empty()) {
        rt.port->printError("history good add: " + why);
        return kExitFailed;
    }
    // The known-good image is kept too, so that it can be given back.
    if (const std::string why = notebook::archiveFile(notebook::archiveFolder(store->path()),
                                                      request.file, entry.size, entry.sha256);
        !why.empty())
        rt.port->printNotice(NoticeKind::Warning,
                             "the notebook's archive did not keep a copy: " + why);
    // The entry stays recorded even when the archive copy failed, so the command still ends with
    // kExitOk after the warning.
    rt.port->printNotice(NoticeKind::Info, "known-good " + std::to_string(entry.id) + ": " +
                                               request.file + ", SHA-256 " + entry.sha256);
    return kExitOk;
}

// A --since text: a date or a UTC time as the notebook writes them.
CLI::Validator sinceText() {
    return CLI::Validator(
        [](const std::string& text) -> std::string {
            // Checks `count` digits from `from`, with a bound check on each index, so a short text
            // fails here instead of being read past its end.
            const auto digits = [&](size_t from, size_t count) {
                for (size_t i = from; i < from + count; ++i)
                    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
                return true;
            };
            // Only the shape is checked: four digits, '-', two digits, '-', two digits. The value
            // of each field is not checked.
            const bool date = text.size() >= 10 && digits(0, 4) && text[4] == '-' && digits(5, 2) &&
                              text[7] == '-' && digits(8, 2);
            // The full time form is exactly 20 characters: the date, 'T', HH:MM:SS, then 'Z'.
            const bool time = text.size() == 20 && text[10] == 'T' && digits(11, 2) &&
                              text[13] == ':' && digits(14, 2) && text[16] == ':' &&
                              digits(17, 2) && text[19] == 'Z';
            // Accepted as a bare 10-character date or as the 20-character time. A 19-character
            // text with a 'T' fails both. An empty return tells CLI11 the value is valid.
            if (date && (text.size() == 10 || time)) return {};
            return "\"" + text + "\" is no date (YYYY-MM-DD or YYYY-MM-DDTHH:MM:SSZ, UTC)";
        },
        "DATE");
}

}  // namespace

void addHistoryCommand(CLI::App& app, Runtime& rt) {
    // Held by shared_ptr because each callback below captures it and outlives this function. rt is
    // captured by reference and must outlive the parsed app.
    auto request = std::make_shared<HistoryRequest>();
    auto* history = app.add_subcommand(
        "history",
        "The bench notebook: every job recorded, newest first (--notebook chooses another "
        "notebook); no JIG is opened");
    // Zero or one subcommand is allowed; with none, the listing runs.
    history->require_subcommand(0, 1);
    history->add_option("--board", request->filter.board, "Only the jobs of this board label")
        ->type_name("TEXT");
    history
        ->add_option("--sha256", request->filter.sha256,
                     "Only the jobs that read or wrote this content, or found it on the chip "
                     "before a write")
        ->type_name("HASH")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                // The hash is lowered in place before the check, so the filter always holds
                // lowercase hex whatever case was typed.
                for (char& c : text)
                    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
                return notebook::isSha256Text(text) ? "" : "\"" + text + "\" is no SHA-256";
            },
            "HASH"));
    history->add_flag("--failed", request->filter.failedOnly,
                      "Only the jobs that did not succeed (failed, stopped, refused)");
    history
        ->add_option("--since", request->filter.since,
                     "Only the jobs started on or after this UTC date or time")
        ->check(sinceText());
    auto* json = history->add_flag("--json", request->json, "A JSON array, one job a line");
    // The two forms exclude each other, since listJobs would otherwise use JSON and silently
    // ignore --csv.
    history->add_flag("--csv", request->csv, "CSV with a header line")->excludes(json);
    history->callback([&rt, request, history] {
        // The listing is chosen only when no subcommand was given. Each subcommand's callback sets
        // its own action, so the result does not depend on which callback runs first.
        if (history->get_subcommands().empty())
            rt.action = [&rt, request] { return listJobs(rt, *request); };
    });

    auto* show = history->add_subcommand("show", "Every field of one job");
    // PositiveNumber keeps the default id 0, or any negative id, from ever reaching the notebook
    // lookup.
    show->add_option("ID", request->id, "The job's number")->required()->check(CLI::PositiveNumber);
    show->callback(
        [&rt, request] { rt.action = [&rt, request] { return showJob(rt, *request); }; });

    auto* restore = history->add_subcommand(
        "restore",
        "Copy a job's dump or image out of the archive into FILE, checked by its SHA-256");
    restore->add_option("ID", request->id, "The job's number")
        ->required()
        ->check(CLI::PositiveNumber);
    restore->add_option("FILE", request->file, "Where the copy goes")
        ->required()
        ->check(fileName());
    restore->add_flag("--before", request->before,
                      "The chip's content before the job's write instead");
    restore->callback(
        [&rt, request] { rt.action = [&rt, request] { return restoreJob(rt, *request); }; });

    auto* report = history->add_subcommand(
        "report",
        "One HTML page for the customer or the warranty file: board, what was read or "
        "written, hashes, outcome, dates");
    report->add_option("ID", request->id, "The job's number")
        ->required()
        ->check(CLI::PositiveNumber);
    report->add_option("--html", request->html, "The page to write")
        ->required()
        ->type_name("FILE")
        ->check(fileName());
    report->callback(
        [&rt, request] { rt.action = [&rt, request] { return reportJob(rt, *request); }; });

    auto* forget = history->add_subcommand(
        "forget",
        "Delete a board's jobs and known-good entries, and the archived images only "
        "they used");
    // forget's --board fills request->board, not the listing filter's board, so the two options
    // are separate values.
    forget->add_option("--board", request->board, "The board label")->required()->type_name("TEXT");
    forget->callback(
        [&rt, request] { rt.action = [&rt, request] { return forgetBoard(rt, *request); }; });

    auto* good = history->add_subcommand("good", "The known-good catalogue");
    // `good` needs one subcommand, so `history good` alone is a usage error.
    good->require_subcommand(1);
    auto* add = good->add_subcommand(
        "add", "Add FILE as a known-good image: every read or write of the same content says so");
    add->add_option("FILE", request->file, "The known-good dump or image")
        ->required()
        ->check(fileName());
    // Without --board the known-good entry is recorded with an empty board.
    add->add_option("--board", request->board, "The board it belongs to")->type_name("TEXT");
    add->add_option("--note", request->note, "What it is (BIOS version, source)")
        ->type_name("TEXT");
    add->callback(
        [&rt, request] { rt.action = [&rt, request] { return addKnownGood(rt, *request); }; });
}

}  // namespace zjig::cli
