// The file systems the tests mount for a tree of their own: kernel file
// systems on loop devices or in memory, FUSE drivers on image files, and a
// network share over SSH to a server started for the test alone. Every
// mount is undone when its object goes, whatever the test found.

#include "support/host.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <pwd.h>
#include <string>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace fx {

namespace {

// Runs a shell command quietly; true when it succeeds. Its first line of
// output goes to Out.
bool Quietly(const std::string& Command, std::string* Out = nullptr) {
  FILE* Pipe = popen((Command + " 2>/dev/null").c_str(), "r");
  if (Pipe == nullptr) {
    return false;
  }
  char Line[256] = "";
  if (std::fgets(Line, sizeof Line, Pipe) == nullptr) {
    Line[0] = '\0';
  }
  // The rest of the output is read to its end, since closing the pipe on a command that still
  // writes could kill it and turn its success into a failure.
  while (std::fgetc(Pipe) != EOF) {
  }
  // pclose waits for the shell and gives its wait status: 0 means a normal exit with code 0, while
  // a signal, another code or a failed wait (-1) count as failure.
  const int Status = pclose(Pipe);
  // Out is set whether or not the command succeeded, so callers must look at the result first. The
  // line end goes, as in "/dev/loop0\n" becoming "/dev/loop0", which can then serve as a path.
  if (Out != nullptr) {
    *Out = Line;
    while (!Out->empty() && (Out->back() == '\n' || Out->back() == '\r')) {
      Out->pop_back();
    }
  }
  return Status == 0;
}

// Single quotes keep the shell from splitting or expanding a path. Text must hold no single quote
// itself, as none is escaped here.
std::string Quoted(const std::string& Text) {
  return "'" + Text + "'";
}

// Programs is a list separated by spaces and stays unquoted so that the shell splits it. The first
// name that is not found ends the loop with exit code 1.
bool Installed(const std::string& Programs) {
  return Quietly("for p in " + Programs + "; do command -v $p || exit 1; done");
}

// Whether the kernel offers the file system Name itself.
bool KernelHas(const std::string& Name) {
  std::ifstream List("/proc/filesystems");
  std::string Line;
  while (std::getline(List, Line)) {
    // A line holds an optional "nodev", a tab and the name, so the name is compared with the end
    // of the line and must follow a tab: "fat" does not match "\tvfat". The size test comes first
    // because it keeps the index of that tab in range.
    if (Line.size() > Name.size() &&
        Line.compare(Line.size() - Name.size(), Name.size(), Name) == 0 &&
        (Line[Line.size() - Name.size() - 1] == '\t')) {
      return true;
    }
  }
  return false;
}

// A TCP port on 127.0.0.1 that nothing listens on just now.
int FreePort() {
  const int Socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (Socket < 0) {
    return 0;
  }
  // The port stays 0 here, which asks the kernel to choose a free one at bind; getsockname then
  // tells which it was. A result of 0 means that no port could be had.
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t Length = sizeof Address;
  int Port = 0;
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the socket calls take the generic
  // form
  auto* Generic = reinterpret_cast<sockaddr*>(&Address);
  if (bind(Socket, Generic, sizeof Address) == 0 && getsockname(Socket, Generic, &Length) == 0) {
    Port = ntohs(Address.sin_port);
  }
  close(Socket);
  return Port;
}

std::string UserName() {
  // The effective user is the one the root checks in this file ask about, and the share logs in
  // under this name.
  const passwd* User = getpwuid(geteuid());
  return User != nullptr ? User->pw_name : "root";
}

} // namespace

TReadOnlyMount::TReadOnlyMount(std::string HostDir) : Dir(std::move(HostDir)) {
  if (geteuid() != 0) {
    Why_ = "needs root: mounting a directory read-only";
    return;
  }
  // Binding the directory onto itself makes it a mount of its own, so that the read-only flag can
  // apply to it and not to the whole file system it lies on.
  if (mount(Dir.c_str(), Dir.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    Why_ = std::string("this host allows no bind mount: ") + std::strerror(errno);
    return;
  }
  // Set before the second step: when the remount fails, the bind mount is there all the same and
  // the destructor has to undo it.
  Mounted = true;
  // Linux does not apply MS_RDONLY in the call that makes a bind mount; it takes this second call,
  // with MS_REMOUNT and MS_BIND together, to change the flags of that one mount.
  if (mount(nullptr, Dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
    Why_ = std::string("this host allows no read-only remount: ") + std::strerror(errno);
  }
}

TReadOnlyMount::~TReadOnlyMount() {
  // MNT_DETACH takes the mount out of the tree at once even if something still has a file open in
  // it, where a plain unmount would fail as busy.
  if (Mounted && umount2(Dir.c_str(), MNT_DETACH) != 0) {
    ADD_FAILURE() << "could not unmount " << Dir << ": " << std::strerror(errno);
  }
}

TBindMount::TBindMount(const std::string& HostDir, std::string MountDir)
    : Dir(std::move(MountDir)) {
  if (geteuid() != 0) {
    Why_ = "a bind mount needs root";
    return;
  }
  if (mount(HostDir.c_str(), Dir.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    Why_ = std::string("this host allows no bind mount: ") + std::strerror(errno);
  }
}

TBindMount::~TBindMount() {
  if (Made() && umount2(Dir.c_str(), MNT_DETACH) != 0) {
    ADD_FAILURE() << "could not unmount " << Dir << ": " << std::strerror(errno);
  }
}

// These names go into the reasons for a failed mount. Fat32 leaves the driver to MountFat, while
// FatKernel and FatFuse insist on one and show it in parentheses. A value outside the enumeration
// gives "?".
const char* FileSystemName(TFileSystem Kind) {
  switch (Kind) {
  case TFileSystem::Tmpfs:
    return "tmpfs";
  case TFileSystem::Ramfs:
    return "ramfs";
  case TFileSystem::Ext4:
    return "ext4";
  case TFileSystem::Xfs:
    return "xfs";
  case TFileSystem::Btrfs:
    return "btrfs";
  case TFileSystem::Fat32:
    return "FAT32";
  case TFileSystem::Exfat:
    return "exFAT";
  case TFileSystem::Ntfs:
    return "NTFS";
  case TFileSystem::Sshfs:
    return "sshfs";
  case TFileSystem::FatKernel:
    return "FAT32 (vfat)";
  case TFileSystem::FatFuse:
    return "FAT32 (fusefat)";
  case TFileSystem::ExfatKernel:
    return "exFAT (exfat)";
  case TFileSystem::Ntfs3:
    return "NTFS (ntfs3)";
  }
  return "?";
}

// Make chooses a way to mount by Kind. Each step that fails writes Why and returns false, and each
// that succeeds records what it took in Mounted, Fuse, Server or Device. The destructor goes by
// those fields alone, so a mount that failed halfway is undone as far as it got.
struct TScratchMount::TImpl {
  TFileSystem Kind;
  std::string Dir;
  std::string Work;
  std::string Why;
  // Set before the mount is tried, so it may name a driver even when Why tells of a failure.
  std::string Driver;
  std::string Label;  // of a FAT volume
  std::string Device; // the loop device, when one was taken
  bool Mounted = false;
  bool Fuse = false;
  pid_t Server = 0; // the SSH server of a share
  int Port = 0;     // and the port it listens on

  std::string Image() const { return Work + "/image"; }

  // An image file of Size made by the command Make (given the image path),
  // on a loop device when Loop.
  bool MakeImage(const std::string& Size, const std::string& Make, bool Loop) {
    // The image path is appended as the last argument of Make, so "mkfs.xfs -q" runs as mkfs.xfs
    // -q '<Work>/image'. truncate gives the file its size without writing blocks, so it takes up
    // little more than the file system writes into it.
    if (!Quietly("truncate -s " + Size + " " + Quoted(Image()) + " && " + Make + " " +
                 Quoted(Image()))) {
      Why = std::string("could not make the ") + FileSystemName(Kind) + " image";
      return false;
    }
    // losetup picks the first unused loop device and prints its path, which Quietly stores in
    // Device.
    if (Loop && (!Quietly("losetup -f --show " + Quoted(Image()), &Device) || Device.empty())) {
      Why = "no loop device could be had";
      // Quietly may have stored text although the command failed; left in place, it would make the
      // destructor release a device that was not taken.
      Device.clear();
      return false;
    }
    return true;
  }

  bool KernelMount(const char* Source, const char* Type) {
    if (mount(Source, Dir.c_str(), Type, 0, nullptr) != 0) {
      Why = std::string("the kernel would not mount ") + Type + ": " + std::strerror(errno);
      return false;
    }
    Mounted = true;
    return true;
  }

  // Fuse is set together with Mounted, because the destructor uses it to choose between fusermount
  // and a plain unmount.
  bool FuseMount(const std::string& Command) {
    if (!Quietly(Command)) {
      Why = std::string("the ") + FileSystemName(Kind) + " image could not be mounted";
      return false;
    }
    Mounted = true;
    Fuse = true;
    return true;
  }

  bool LoopMount(const char* Type, const std::string& Size, const std::string& Make) {
    // A file system built as a module is not listed until it is loaded, so modprobe is tried when
    // the name is missing and the list is then read again.
    if (!KernelHas(Type) && !(Quietly(std::string("modprobe ") + Type) && KernelHas(Type))) {
      Why = std::string("the kernel has no ") + Type;
      return false;
    }
    // The first word of Make is the program to look for: "mkfs.ext4 -q -F" gives "mkfs.ext4".
    if (!Installed("losetup " + Make.substr(0, Make.find(' ')))) {
      Why = Make.substr(0, Make.find(' ')) + " or losetup is not installed";
      return false;
    }
    Driver = Type;
    // Device is empty until MakeImage has filled it; && makes sure that it is read afterwards.
    return MakeImage(Size, Make, true) && KernelMount(Device.c_str(), Type);
  }

  bool FuseReady() {
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
      Why = "no /dev/fuse on this host";
      return false;
    }
    return true;
  }

  // The command that makes a FAT32 image.
  std::string MakeFat() const {
    return "mkfs.vfat -F 32" + (Label.empty() ? std::string() : " -n " + Quoted(Label));
  }

  bool MountFat() {
    // This looks at the list without trying modprobe, so a vfat module that is not loaded yet
    // leads to fusefat here, whereas FatKernel goes straight to LoopMount, which tries to load it.
    if (KernelHas("vfat") && Installed("mkfs.vfat losetup")) {
      return LoopMount("vfat", "40M", MakeFat());
    }
    if (!Installed("mkfs.vfat fusefat")) {
      Why = "the kernel has no vfat, and mkfs.vfat or fusefat is not installed";
      return false;
    }
    return MountFuseFat();
  }

  bool MountFuseFat() {
    if (!Installed("mkfs.vfat fusefat")) {
      Why = "mkfs.vfat or fusefat is not installed";
      return false;
    }
    Driver = "fusefat";
    // The driver opens the image file itself, so no loop device is asked for.
    return FuseReady() && MakeImage("40M", MakeFat(), false) &&
           FuseMount("fusefat -o rw+ " + Quoted(Image()) + " " + Quoted(Dir));
  }

  bool MountExfat() {
    if (!Installed("mkfs.exfat mount.exfat-fuse losetup")) {
      Why = "mkfs.exfat, mount.exfat-fuse or losetup is not installed";
      return false;
    }
    Driver = "exfat-fuse";
    // This driver is given a loop device, so MakeImage has to run before the command is put
    // together; the order of && sees to that.
    return FuseReady() && MakeImage("16M", "mkfs.exfat", true) &&
           FuseMount("mount.exfat-fuse -o noatime " + Quoted(Device) + " " + Quoted(Dir));
  }

  bool MountNtfs() {
    if (!Installed("mkfs.ntfs ntfs-3g")) {
      Why = "mkfs.ntfs or ntfs-3g is not installed";
      return false;
    }
    Driver = "ntfs-3g";
    // -F lets mkfs.ntfs work on a plain file instead of a block device, and -Q skips zeroing and
    // checking the whole volume.
    return FuseReady() && MakeImage("16M", "mkfs.ntfs -F -Q -q", false) &&
           FuseMount("ntfs-3g " + Quoted(Image()) + " " + Quoted(Dir));
  }

  // Starts an SSH server on 127.0.0.1 that lets in only a key made here,
  // then mounts a directory of Work through it.
  bool MountShare() {
    // The server must be started by its absolute path; it lives where
    // only root's search path may look.
    std::string Sshd;
    if (!Quietly("command -v sshd", &Sshd) && access("/usr/sbin/sshd", X_OK) == 0) {
      Sshd = "/usr/sbin/sshd";
    }
    // "command -v" prints a bare name for a shell function or builtin; asking for a leading '/'
    // refuses that. The test for an empty text has to come before the look at its first character.
    if (!Installed("sshfs ssh-keygen") || Sshd.empty() || Sshd[0] != '/') {
      Why = "sshfs, ssh-keygen or sshd is not installed";
      return false;
    }
    if (!FuseReady()) {
      return false;
    }
    Driver = "sshfs";
    // The server insists on its privilege-separation directory.
    mkdir("/run/sshd", 0755);
    const std::string Keys = Work + "/ssh";
    const std::string Share = Work + "/share";
    // mkdir fails on a directory that exists, so Work must not hold "ssh" or "share" yet; one Work
    // directory serves one share.
    if (mkdir(Keys.c_str(), 0700) != 0 || mkdir(Share.c_str(), 0755) != 0 ||
        !Quietly("ssh-keygen -q -t ed25519 -N '' -f " + Quoted(Keys + "/host") +
                 " && ssh-keygen -q -t ed25519 -N '' -f " + Quoted(Keys + "/client") + " && cp " +
                 Quoted(Keys + "/client.pub") + " " + Quoted(Keys + "/authorized"))) {
      Why = "could not make the keys of the share";
      return false;
    }
    // The port is free when asked, but another test may take it before the
    // server does: a server that cannot listen is tried again on another.
    for (int Attempt = 0; Attempt < 5 && Server == 0; ++Attempt) {
      // StartServer sets Server when it succeeds, which ends the loop. A FreePort result of 0 uses
      // up one of the five attempts.
      StartServer(Sshd, Keys, FreePort());
    }
    if (Server == 0) {
      Why = "the SSH server of the share did not start";
      return false;
    }
    // The options keep the user's own SSH set-up out of the test: no configuration file is read,
    // the host key is recorded under Keys, and no other key is offered. BatchMode makes ssh fail
    // where it would otherwise wait for an answer that nobody gives.
    return FuseMount("sshfs -F /dev/null -o port=" + std::to_string(Port) +
                     ",IdentityFile=" + Keys + "/client,UserKnownHostsFile=" + Keys +
                     "/known_hosts,StrictHostKeyChecking=no,IdentitiesOnly=yes,BatchMode=yes " +
                     UserName() + "@127.0.0.1:" + Quoted(Share) + " " + Quoted(Dir));
  }

  void StartServer(const std::string& Sshd, const std::string& Keys, int Candidate) {
    if (Candidate == 0) {
      return;
    }
    const std::string Config = Keys + "/sshd_config";
    const std::string PidFile = Keys + "/sshd.pid";
    {
      // The inner block closes the file, and so writes it out, before the server is started and
      // reads it.
      std::ofstream Out(Config);
      // StrictModes is off because the server would otherwise check the owner and mode of the
      // directories above the key file, which a temporary directory may not pass. internal-sftp
      // needs no separate program on the host.
      Out << "Port " << Candidate << "\nListenAddress 127.0.0.1\nHostKey " << Keys
          << "/host\nAuthorizedKeysFile " << Keys
          << "/authorized\nPasswordAuthentication no\nKbdInteractiveAuthentication no\n"
             "UsePAM no\nPermitRootLogin prohibit-password\nStrictModes no\nPidFile "
          << PidFile << "\nSubsystem sftp internal-sftp\n";
    }
    // The server goes into the background once it listens, and writes its
    // process number then.
    if (!Quietly(Quoted(Sshd) + " -f " + Quoted(Config) + " -E " + Quoted(Keys + "/sshd.log"))) {
      return;
    }
    // Up to 200 looks 10 ms apart, about two seconds. An absent or still empty file fails to parse
    // and is read afresh the next time.
    for (int Wait = 0; Wait < 200 && Server == 0; ++Wait) {
      std::ifstream In(PidFile);
      pid_t Pid = 0;
      if (In >> Pid && Pid > 0) {
        // Server and Port are set together, so Port is valid whenever Server is not 0.
        Server = Pid;
        Port = Candidate;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
  }

  bool Make() {
    switch (Kind) {
    case TFileSystem::Tmpfs:
      Driver = "tmpfs";
      // The first name is merely the label in the mount table, since a file system in memory has
      // no device behind it.
      return KernelMount("tmpfs", "tmpfs");
    case TFileSystem::Ramfs:
      Driver = "ramfs";
      return KernelMount("ramfs", "ramfs");
    case TFileSystem::Ext4:
      return LoopMount("ext4", "64M", "mkfs.ext4 -q -F");
    case TFileSystem::Xfs:
      // mkfs.xfs makes nothing smaller than 300 MiB; the image stays sparse.
      return LoopMount("xfs", "300M", "mkfs.xfs -q");
    case TFileSystem::Btrfs:
      return LoopMount("btrfs", "128M", "mkfs.btrfs -q");
    case TFileSystem::Fat32:
      return MountFat();
    case TFileSystem::Exfat:
      return MountExfat();
    case TFileSystem::Ntfs:
      return MountNtfs();
    case TFileSystem::Sshfs:
      return MountShare();
    case TFileSystem::FatKernel:
      return LoopMount("vfat", "40M", MakeFat());
    case TFileSystem::FatFuse:
      return MountFuseFat();
    case TFileSystem::ExfatKernel:
      return LoopMount("exfat", "16M", "mkfs.exfat");
    case TFileSystem::Ntfs3:
      return LoopMount("ntfs3", "16M", "mkfs.ntfs -F -Q -q");
    }
    // Reached by a value outside the enumeration. Why is still empty then, and the constructor
    // fills it.
    return false;
  }

  // The order matters: a share is unmounted while its server can still answer, and a loop device
  // is released after the file system on it has gone.
  ~TImpl() {
    if (Mounted) {
      const bool Undone =
          Fuse ? Quietly("fusermount -u " + Quoted(Dir)) : umount2(Dir.c_str(), 0) == 0;
      // A plain unmount comes first because it waits until the file system is written back; the
      // detaching one is the fallback when something still keeps the mount busy.
      if (!Undone && umount2(Dir.c_str(), MNT_DETACH) != 0) {
        ADD_FAILURE() << "could not unmount " << Dir << ": " << std::strerror(errno);
      }
    }
    // The test is needed, as kill with process number 0 would signal the whole process group, the
    // test itself included.
    if (Server != 0) {
      kill(Server, SIGTERM);
    }
    if (!Device.empty() && !Quietly("losetup -d " + Quoted(Device))) {
      ADD_FAILURE() << "could not release " << Device;
    }
  }
};

TScratchMount::TScratchMount(TFileSystem Kind, std::string HostDir, std::string WorkDir,
                             std::string Label)
    : Impl(std::make_unique<TImpl>()) {
  Impl->Kind = Kind;
  Impl->Dir = std::move(HostDir);
  Impl->Work = std::move(WorkDir);
  Impl->Label = std::move(Label);
  if (geteuid() != 0) {
    Impl->Why = std::string("needs root: mounting ") + FileSystemName(Kind);
    return;
  }
  // Made() goes by Why alone, so a failure that left no reason is given a general one here;
  // otherwise it would pass for a mount.
  if (!Impl->Make() && Impl->Why.empty()) {
    Impl->Why = std::string("could not mount ") + FileSystemName(Kind);
  }
}

// Defined here, where TImpl is complete, because its deletion needs the full type; the clean-up
// itself is in ~TImpl.
TScratchMount::~TScratchMount() = default;

bool TScratchMount::Made() const {
  return Impl->Why.empty();
}

const std::string& TScratchMount::Why() const {
  return Impl->Why;
}

const std::string& TScratchMount::Driver() const {
  return Impl->Driver;
}

} // namespace fx
