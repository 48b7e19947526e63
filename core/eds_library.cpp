// Finding, reading and importing EDS files.
#include "core/eds_library.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

#include "core/built_in_eds.h"
#include "text/qt_text.h"

namespace quillmar {
namespace {

// Off unless asked for (QT_LOGGING_RULES="quillmar.eds.debug=true"): a data sheet with a
// few odd entries is normal and no reason to fill standard error.
Q_LOGGING_CATEGORY(kEdsLog, "quillmar.eds", QtWarningMsg)

constexpr int kMaxFilesInFolder = 1000;

std::shared_ptr<const EdsMeanings> ReadText(std::string_view text, const QString& name) {
  std::vector<std::string> problems;
  std::optional<EdsFile> file = ReadEdsText(text, &problems);
  for (const std::string& problem : problems) {
    qCDebug(kEdsLog).noquote() << name << ":" << QString::fromStdString(problem);
  }
  if (!file) return nullptr;
  return std::make_shared<const EdsMeanings>(std::move(*file));
}

std::optional<QByteArray> ReadBounded(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // One byte more than the limit tells a file that is too large from one that fits.
  QByteArray bytes = file.read(static_cast<qint64>(kMaxEdsFileBytes) + 1);
  if (bytes.size() > static_cast<qsizetype>(kMaxEdsFileBytes)) return std::nullopt;
  return bytes;
}

}  // namespace

WideString EdsLibrary::DefaultFolder() {
  QString data = qEnvironmentVariable("XDG_DATA_HOME");
  if (data.isEmpty() || !QDir::isAbsolutePath(data)) data = QDir::homePath() + "/.local/share";
  return FromQString(data + "/Brevanta/Quillmar/EDS/");
}

std::string_view EdsLibrary::BuiltInDemoText() {
  return kBuiltInDemoEds;
}

std::shared_ptr<const EdsMeanings> EdsLibrary::ReadFile(std::u16string_view path) {
  const QString name = ToQString(path);
  const std::optional<QByteArray> bytes = ReadBounded(name);
  if (!bytes) {
    qCDebug(kEdsLog).noquote() << name << ": cannot be read or larger than the limit";
    return nullptr;
  }
  return ReadText(std::string_view(bytes->constData(), static_cast<std::size_t>(bytes->size())), name);
}

void EdsLibrary::Load(std::u16string_view folder, bool with_built_in) {
  files_.clear();
  with_built_in_ = with_built_in;
  const QDir dir(ToQString(folder));
  const QFileInfoList entries =
      dir.entryInfoList({"*.eds", "*.EDS", "*.Eds"}, QDir::Files | QDir::Readable, QDir::Name);
  int count = 0;
  for (const QFileInfo& entry : entries) {
    if (++count > kMaxFilesInFolder) break;
    if (auto file = ReadFile(FromQString(entry.absoluteFilePath()).view())) files_.push_back(std::move(file));
  }
  if (!with_built_in) return;
  if (auto demo = ReadText(BuiltInDemoText(), "built-in demo EDS")) files_.push_back(std::move(demo));
}

bool EdsLibrary::Import(std::u16string_view source, std::u16string_view folder) {
  const QString from = ToQString(source);
  auto file = ReadFile(source);
  if (!file) return false;
  const QString target_folder = ToQString(folder);
  if (!QDir().mkpath(target_folder)) return false;
  // Only the file's own name is used, so the copy stays inside the folder.
  const QString target = QDir(target_folder).filePath(QFileInfo(from).fileName());
  if (QFileInfo(target).canonicalFilePath() != QFileInfo(from).canonicalFilePath()) {
    QFile::remove(target);
    if (!QFile::copy(from, target)) return false;
  }
  Load(folder, with_built_in_);
  return true;
}

std::shared_ptr<const EdsMeanings> EdsLibrary::Find(std::uint32_t vendor_code, std::uint32_t product_code,
                                                    std::uint32_t major_revision) const {
  for (const auto& file : files_) {
    const EdsFile& eds = file->file();
    if (eds.vendor_code == vendor_code && eds.product_code == product_code &&
        eds.major_revision == major_revision) {
      return file;
    }
  }
  return nullptr;
}

}  // namespace quillmar
