/*
 * Parent side of the probe workers: it spawns copies of this program over Unix socket pairs, sends
 * them the room and each pass's lightmaps as read back from the current GL context, hands out
 * probe batches, and collects their colours. Each TWorkerProcess keeps the batches it was sent, in
 * order and with their counts, and ReceiveColours expects answers in that same order. A broken
 * send, receive or answer goes through Fail, which reaps the worker and throws TWorkerError naming
 * it. ShareRoom must succeed before lightmaps or probes are sent. StopProbeWorkers, which the
 * destructor also runs, closes every socket before waiting on any process.
 */
#include "solver/probe_workers.h"

#include "solver/probe_worker.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

// The parent's environment, handed unchanged to each spawned worker.
extern char** environ;

namespace {

// The worker finds its socket here.
constexpr int WorkerSocketFd = 3;
// Time limits of the parent's waits: a start takes the program's start-up,
// a headless context, the room's textures and the shaders (well under a
// second here); a batch a few milliseconds to a few seconds in a large room.
constexpr int StartTimeMs = 30000;
// Used for lightmap sends, probe sends and the wait for colours alike; ReceiveColours reports a
// silence of this length as 60 s.
constexpr int AnswerTimeMs = 60000;
// How long a worker that has been told to stop may take to end.
constexpr int StopGraceMs = 1000;

std::string Name(const TProbeWorkers& workers, size_t index)
{
    // Numbers from 1: index 0 of two workers reads "probe worker 1 of 2 (process N)".
    return "probe worker " + std::to_string(index + 1) + " of " + std::to_string(workers.Processes.size()) +
           " (process " + std::to_string(workers.Processes[index].Pid) + ")";
}

std::string ExitText(int status)
{
    // Signal deaths are checked first; strsignal adds the signal's name.
    if (WIFSIGNALED(status))
        return "was killed by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
    if (WIFEXITED(status))
        return "exited with status " + std::to_string(WEXITSTATUS(status));
    // Reached when the status shows neither, as with the zero status Reap keeps when wait4 fails.
    return "has ended";
}

void AddFigures(TWorkerFigures& sum, const TWorkerFigures& figures)
{
    sum.Times.Drawing += figures.Times.Drawing;
    sum.Times.Reading += figures.Times.Reading;
    sum.Times.Averaging += figures.Times.Averaging;
    sum.Times.Uploading += figures.Times.Uploading;
    // Fragments are summed like the times, so WorkerFigures can add ended and running workers
    // together.
    sum.Fragments += figures.Fragments;
}

// Waits up to `graceMs` for the worker to end, then kills it; returns how it
// ended. Closes its socket first, so that it sees the end. Its figures and
// peak memory join those of the workers ended.
std::string Reap(TProbeWorkers& workers, TWorkerProcess& process, int graceMs)
{
    // Closing the socket lets a worker blocked on its next message see the end and exit within the
    // grace time.
    if (process.Socket >= 0)
        close(process.Socket);
    process.Socket = -1;
    // A process never spawned, or already reaped, has only its socket to close.
    if (process.Pid <= 0)
        return "has ended";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
    int status = 0;
    rusage usage{};
    for (;;) {
        // Polls without blocking so the grace time can be kept; usage is filled when the child is
        // reaped and gives its peak resident size.
        const pid_t done = wait4(process.Pid, &status, WNOHANG, &usage);
        // Any error other than an interrupt also ends the wait.
        if (done == process.Pid || (done < 0 && errno != EINTR))
            break;
        if (std::chrono::steady_clock::now() >= deadline) {
            // After the grace time, SIGKILL and then a blocking wait, repeated on interrupts, so
            // the child is reaped.
            kill(process.Pid, SIGKILL);
            while (wait4(process.Pid, &status, 0, &usage) < 0 && errno == EINTR) {
            }
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    process.Pid = -1;
    // Counted once per process, since Pid becomes -1 and Figures are cleared here.
    workers.PeakKilobytes += usage.ru_maxrss;
    AddFigures(workers.Ended, process.Figures);
    process.Figures = {};
    return ExitText(status);
}

[[noreturn]] void Fail(TProbeWorkers& workers, size_t index, const std::string& what)
{
    // The name is taken before Reap, which sets Pid to -1 and would lose the process number.
    const std::string name = Name(workers, index);
    const std::string ended = Reap(workers, workers.Processes[index], StopGraceMs);
    throw TWorkerError(name + " " + what + "; it " + ended);
}

void Send(TProbeWorkers& workers, size_t index, TMessageKind kind, const std::vector<uint8_t>& payload, int timeoutMs)
{
    try {
        SendMessage(workers.Processes[index].Socket, kind, payload, timeoutMs);
    } catch (const std::runtime_error& error) {
        // Turns the protocol's runtime_error into a TWorkerError naming the worker.
        Fail(workers, index, std::string("cannot be reached: ") + error.what());
    }
}

TMessage Receive(TProbeWorkers& workers, size_t index, int timeoutMs)
{
    TMessage message;
    try {
        // False means an orderly close, which in the middle of the computation is still a failure.
        if (!ReceiveMessage(workers.Processes[index].Socket, message, timeoutMs))
            Fail(workers, index, "has ended in the middle of the computation");
    } catch (const TWorkerError&) {
        throw;
    } catch (const std::runtime_error& error) {
        Fail(workers, index, std::string("cannot be heard: ") + error.what());
    }
    return message;
}

std::string ThisProgram()
{
    char path[PATH_MAX];
    // One byte is kept spare. On failure, the link's own path is shown instead.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : "/proc/self/exe";
}

// Starts one worker with its end of a new socket pair as WorkerSocketFd and
// /dev/null as its input.
bool Spawn(const std::string& program, TWorkerProcess& process, std::string& why)
{
    int ends[2];
    // Both ends close on exec; the child's end reaches the worker only through the dup2 file
    // action.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        why = std::string("cannot make a socket pair: ") + std::strerror(errno);
        return false;
    }
    int childEnd = ends[1];
    // ends[1] can be descriptor 3 only when 3 was free, since socketpair takes the lowest free
    // descriptors.
    if (childEnd == WorkerSocketFd) {
        // dup2 onto itself would keep close-on-exec set.
        childEnd = fcntl(ends[1], F_DUPFD_CLOEXEC, WorkerSocketFd + 1);
        close(ends[1]);
    }
    // An empty Program runs the same executable through /proc/self/exe, while argv[0] shows its
    // resolved path.
    const std::string path = program.empty() ? "/proc/self/exe" : program;
    const std::string shownName = program.empty() ? ThisProgram() : program;
    const std::string socketText = std::to_string(WorkerSocketFd), parentText = std::to_string(getpid());
    // The worker's command line is its name, the worker argument, 3, and this process's id, which
    // the worker checks against its own parent.
    char* const argv[] = {const_cast<char*>(shownName.c_str()), const_cast<char*>(ProbeWorkerArgument),
                          const_cast<char*>(socketText.c_str()), const_cast<char*>(parentText.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, childEnd, WorkerSocketFd);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    // A failed F_DUPFD_CLOEXEC leaves childEnd at -1, and its errno stands as the failure;
    // posix_spawn returns its error number instead of setting errno.
    const int failed = childEnd < 0 ? errno : posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's end in every case; only ends[0] is kept, and only on success.
    if (childEnd >= 0)
        close(childEnd);
    if (failed != 0) {
        close(ends[0]);
        why = "cannot start " + shownName + ": " + std::strerror(failed);
        return false;
    }
    process.Pid = pid;
    process.Socket = ends[0];
    return true;
}

// A texture's level 0 and wrap modes as the current context holds them; not
// present for none (or one without a level 0).
TTextureRecord ReadTexture(GLuint texture)
{
    TTextureRecord record;
    TextureLevelSize(texture, record.Width, record.Height);
    // Sizes outside 1 to MaxTextureSide, including a texture with no level 0, give a record with
    // Present false.
    if (record.Width < 1 || record.Height < 1 || record.Width > MaxTextureSide || record.Height > MaxTextureSide)
        return {};
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &record.WrapS);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &record.WrapT);
    ReadTextureLevel(texture, record.Width, record.Height, record.Texels);
    record.Present = true;
    return record;
}

// Reads the textures of `images`, giving the 2D binding back afterwards.
std::vector<TTextureRecord> ReadTextures(const std::vector<TTextureImage>& images)
{
    GLint bound = 0;
    // Saved so the active unit's 2D binding can be put back after the loop, as ShareLightmaps
    // promises.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    std::vector<TTextureRecord> records;
    for (const TTextureImage& image : images)
        records.push_back(ReadTexture(image.TextureID));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    return records;
}

TRoomRecord RoomRecord(const TRoom& room, const TProbeWorkerSettings& settings)
{
    TRoomRecord record;
    record.Scale = room.Scale;
    record.LampSide = room.LampSide;
    record.Bounds = room.Bounds;
    record.Quads = room.Quads;
    record.Lamps = room.Lamps;
    // Textures come from the GL as uploaded, not from the room's Pixels, so workers draw what the
    // parent's context holds.
    record.Surfaces = ReadTextures(room.SurfaceTextures);
    record.Lightmaps = ReadTextures(room.Lightmaps);
    record.BatchSize = settings.BatchSize;
    record.CountFragments = settings.CountFragments;
    return record;
}

}  // namespace

TProbeWorkers::~TProbeWorkers()
{
    StopProbeWorkers(*this);
}

bool StartProbeWorkers(TProbeWorkers& workers, const TProbeWorkerSettings& settings)
{
    // Workers from an earlier start are stopped first.
    StopProbeWorkers(workers);
    workers.Settings = settings;
    workers.StartFailure.clear();
    // Checked before anything is spawned: a size of 0, or one above MaxBatchSize, starts nothing.
    if (settings.BatchSize < 1 || settings.BatchSize > MaxBatchSize) {
        workers.StartFailure = "cannot take batches of " + std::to_string(settings.BatchSize) + " probes";
        return false;
    }
    for (int k = 0; k < settings.Count; ++k) {
        TWorkerProcess process;
        if (!Spawn(settings.Program, process, workers.StartFailure)) {
            StopProbeWorkers(workers);
            if (workers.StartFailure.empty())
                workers.StartFailure = "did not start";
            return false;
        }
        workers.Processes.push_back(process);
    }
    // A Count of 0 or less spawns none and returns false with StartFailure empty.
    return !workers.Processes.empty();
}

bool ShareRoom(TProbeWorkers& workers, const TRoom& room, std::string& why)
{
    // Encoded once, then sent to each worker.
    const std::vector<uint8_t> payload = EncodeRoom(RoomRecord(room, workers.Settings));
    try {
        // Every send finishes before any answer is awaited, so the workers build their rooms at
        // the same time.
        for (size_t k = 0; k < workers.Processes.size(); ++k)
            Send(workers, k, TMessageKind::Room, payload, StartTimeMs);
        for (size_t k = 0; k < workers.Processes.size(); ++k) {
            const TMessage answer = Receive(workers, k, StartTimeMs);
            if (answer.Kind == TMessageKind::Failure) {
                // A worker's own Failure text is passed on unchanged; that worker stays in
                // Processes until the workers are stopped.
                why = DecodeText(answer.Payload);
                return false;
            }
            if (answer.Kind != TMessageKind::Ready)
                Fail(workers, k, "gave an answer out of turn");
        }
    } catch (const TWorkerError& error) {
        // Fail has already reaped the worker, and the text names it.
        why = error.what();
        return false;
    }
    return true;
}

void ShareLightmaps(TProbeWorkers& workers, const TRoom& room)
{
    // Read back once a pass. Workers do not answer this message, and it reaches each socket ahead
    // of the batches sent after it.
    const std::vector<uint8_t> payload = EncodeLightmaps(ReadTextures(room.Lightmaps));
    for (size_t k = 0; k < workers.Processes.size(); ++k)
        Send(workers, k, TMessageKind::Lightmaps, payload, AnswerTimeMs);
}

int IdleWorker(const TProbeWorkers& workers)
{
    int idle = -1;
    // Starting at WorkerBatchesAhead means a worker with 2 batches pending is never chosen, and
    // ties go to the lowest index: with pending counts 1, 0 and 2 the result is 1.
    size_t fewest = WorkerBatchesAhead;
    for (size_t k = 0; k < workers.Processes.size(); ++k)
        if (workers.Processes[k].Pending.size() < fewest) {
            fewest = workers.Processes[k].Pending.size();
            idle = static_cast<int>(k);
        }
    return idle;
}

void SendProbes(TProbeWorkers& workers, int worker, uint32_t batch, const TTexelProbe* probes, int count)
{
    const auto index = static_cast<size_t>(worker);
    Send(workers, index, TMessageKind::Probes, EncodeProbes(batch, probes, count), AnswerTimeMs);
    // Recorded only after the send succeeds; a failed send has already thrown from Fail.
    workers.Processes[index].Pending.push_back(batch);
    workers.Processes[index].PendingCounts.push_back(count);
}

int BatchesInFlight(const TProbeWorkers& workers)
{
    size_t count = 0;
    for (const TWorkerProcess& process : workers.Processes)
        count += process.Pending.size();
    return static_cast<int>(count);
}

uint32_t ReceiveColours(TProbeWorkers& workers, std::vector<TVector3>& colours)
{
    std::vector<pollfd> entries;
    std::vector<size_t> owners;
    // Only workers with pending batches are polled, with owners mapping each poll entry back to
    // its worker.
    for (size_t k = 0; k < workers.Processes.size(); ++k)
        if (!workers.Processes[k].Pending.empty()) {
            entries.push_back({workers.Processes[k].Socket, POLLIN, 0});
            owners.push_back(k);
        }
    // Calling with nothing in flight is an error rather than a wait with no end.
    if (entries.empty())
        throw std::logic_error("no batch to wait for");
    int ready = 0;
    do
        ready = poll(entries.data(), entries.size(), AnswerTimeMs);
    while (ready < 0 && errno == EINTR);
    // When no answer comes in time, the first polled worker is the one blamed and reaped.
    if (ready <= 0)
        Fail(workers, owners[0], "has not answered for " + std::to_string(AnswerTimeMs / 1000) + " s");
    size_t at = 0;
    // The first socket with any event is read; a hang-up or error event counts too, and Receive
    // then reports the end.
    while (entries[at].revents == 0)
        ++at;
    const size_t k = owners[at];
    const TMessage answer = Receive(workers, k, AnswerTimeMs);
    if (answer.Kind == TMessageKind::Failure)
        Fail(workers, k, "failed: " + DecodeText(answer.Payload));
    TWorkerProcess& process = workers.Processes[k];
    uint32_t batch = 0;
    try {
        if (answer.Kind != TMessageKind::Colours)
            throw TProtocolError("an answer of the wrong kind");
        // The worker's Figures are replaced by the decoded ones.
        DecodeColours(answer.Payload, batch, colours, process.Figures);
    } catch (const TProtocolError& error) {
        Fail(workers, k, std::string("gave a broken answer: ") + error.what());
    }
    // Answers must come in the order sent and with the count sent: a worker given batch 4 and then
    // batch 7 must answer 4 first, with as many colours as 4 had probes.
    if (batch != process.Pending.front() || static_cast<int>(colours.size()) != process.PendingCounts.front())
        Fail(workers, k, "answered a batch it was not given");
    // The front entries leave together, so Pending and PendingCounts stay paired.
    process.Pending.erase(process.Pending.begin());
    process.PendingCounts.erase(process.PendingCounts.begin());
    return batch;
}

TWorkerFigures WorkerFigures(const TProbeWorkers& workers)
{
    TWorkerFigures sum = workers.Ended;
    for (const TWorkerProcess& process : workers.Processes)
        AddFigures(sum, process.Figures);
    return sum;
}

void StopProbeWorkers(TProbeWorkers& workers)
{
    // Every socket closed first, so that all workers end at once.
    for (TWorkerProcess& process : workers.Processes) {
        if (process.Socket >= 0)
            close(process.Socket);
        process.Socket = -1;
    }
    // Each worker is reaped in turn, with its own grace time counted from its reap.
    for (TWorkerProcess& process : workers.Processes)
        Reap(workers, process, StopGraceMs);
    workers.Processes.clear();
}
