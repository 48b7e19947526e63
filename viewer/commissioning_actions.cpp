// The main window's commissioning commands: dialogs beside the window, and the device actions
// run as jobs whose results the window thread shows.
#include "viewer/commissioning_actions.h"

#include <QObject>
#include <QPointer>
#include <filesystem>
#include <mutex>

#include "core/commissioning/device_eds_file.h"
#include "core/commissioning/device_lookup.h"
#include "core/commissioning/service_answer.h"
#include "core/viewer_session.h"
#include "eip/access_library.h"
#include "eip/library/codes/cip_codes.h"
#include "eip/library/codes/commissioning_codes.h"
#include "resources/string_table.h"
#include "text/text_encoding.h"
#include "viewer/assign_addresses_dialog.h"
#include "viewer/background_jobs.h"
#include "viewer/health_dialog.h"
#include "viewer/reset_confirm_dialog.h"

namespace quillmar {
namespace {

constexpr std::uint32_t kTimeoutSeconds = 5;
// A device back from a reset takes a while to answer again.
constexpr int kLookAgainSeconds = 15;

void ShowBeside(QDialog* dialog) {
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
}

// The jobs of the device actions, owned by the window, which waits for them when it goes.
class DeviceActionJobs : public QObject {
 public:
  explicit DeviceActionJobs(QObject* owner) : QObject(owner) {
    setObjectName(QStringLiteral("deviceActionJobs"));
  }
  BackgroundJobs& jobs() { return jobs_; }

  static BackgroundJobs& Of(QWidget* owner) {
    auto* found = owner->findChild<QObject*>(QStringLiteral("deviceActionJobs"), Qt::FindDirectChildrenOnly);
    auto* holder = found ? static_cast<DeviceActionJobs*>(found) : new DeviceActionJobs(owner);
    return holder->jobs();
  }

 private:
  BackgroundJobs jobs_{this};
};

// A copy of the selected device's record, so that a new search does not take it away.
std::unique_ptr<DeviceIdentity> CopyOfDevice(ViewerSession& session, DeviceKey key) {
  std::lock_guard lock(session.library().devices().mutex());
  if (const DeviceIdentity* record = key ? session.library().devices().Find(key) : nullptr)
    return std::make_unique<DeviceIdentity>(*record);
  return nullptr;
}

WideString Text(ViewerSession& session, unsigned id) {
  return WideString(session.texts().FormatText(id));
}

}  // namespace

void OpenAssignAddresses(QWidget* owner, ViewerSession& session) {
  // One server per program: a second dialog would only find the port taken.
  if (auto* open = owner->findChild<AssignAddressesDialog*>()) {
    open->raise();
    open->activateWindow();
    return;
  }
  AssignAddressesSetup setup;
  setup.discovery_port = session.setup().discovery_port;
  ShowBeside(new AssignAddressesDialog(owner, session.library(), session.texts(), std::move(setup)));
}

bool OpenDeviceHealth(QWidget* owner, ViewerSession& session, DeviceKey key) {
  const std::unique_ptr<DeviceIdentity> copy = CopyOfDevice(session, key);
  if (!copy) return false;
  ShowBeside(new HealthDialog(owner, session.library(), *copy, session.texts()));
  return true;
}

void GetDeviceEds(QWidget* owner, ViewerSession& session, DeviceKey key, ActionFeedback feedback) {
  std::shared_ptr<DeviceIdentity> device = CopyOfDevice(session, key);
  if (!device) return feedback.show(Text(session, kTextHealthNoDevice), true);
  if (!session.library().OffersServices()) return feedback.show(Text(session, kTextHealthNoServices), true);
  feedback.show(WideString(session.texts().FormatText(kTextEdsFetching, device->product_name.view())), false);
  BackgroundJobs& jobs = DeviceActionJobs::Of(owner);
  jobs.Run([&session, device, feedback]() -> std::function<void()> {
    const std::filesystem::path folder(std::u16string(session.eds_library().folder().view()));
    const SavedDeviceEds saved =
        SaveDeviceEds(LibrarySender(session.library(), *device, kTimeoutSeconds), folder);
    // The folder is read anew here too, off the window thread; the window then only looks up.
    const bool read = saved.path && session.eds_library().Import(saved.path->u16string());
    return [&session, device, feedback, saved, read] {
      ResourceTextSource& texts = session.texts();
      const WideString name = device->product_name;
      if (!saved.path) {
        const std::u16string why = DecodeUtf8(saved.error);
        feedback.show(
            WideString(saved.no_file_object ? texts.FormatText(kTextEdsNoFileObject, name.view())
                                            : texts.FormatText(kTextEdsFetchFailed, name.view(), why)),
            true);
        return;
      }
      const std::u16string path = saved.path->u16string();
      feedback.show(
          WideString(texts.FormatText(read ? kTextEdsFetched : kTextEdsFetchedUnreadable, name.view(), path)),
          !read);
      if (read && feedback.eds_read) feedback.eds_read();
    };
  });
}

void ResetDevice(QWidget* owner, ViewerSession& session, DeviceKey key, ActionFeedback feedback) {
  std::shared_ptr<DeviceIdentity> device = CopyOfDevice(session, key);
  if (!device) return feedback.show(Text(session, kTextHealthNoDevice), true);
  if (!session.library().OffersServices()) return feedback.show(Text(session, kTextHealthNoServices), true);
  WideString vendor;
  session.library().vendors().VendorText(device->vendor_id, vendor);
  auto* question = new ResetConfirmDialog(owner, *device, vendor, session.texts());
  question->setAttribute(Qt::WA_DeleteOnClose);
  const QPointer<QWidget> window(owner);
  QObject::connect(question, &QDialog::accepted, owner, [window, question, &session, device, feedback] {
    if (!window) return;
    const std::uint8_t type = question->type();
    feedback.show(WideString(session.texts().FormatText(kTextResetting, device->product_name.view())), false);
    BackgroundJobs& jobs = DeviceActionJobs::Of(window);
    const std::uint16_t port = static_cast<std::uint16_t>(session.setup().discovery_port);
    jobs.Run([&session, &jobs, device, feedback, type, port]() -> std::function<void()> {
      const ServiceAnswer answer = LibrarySender(session.library(), *device, kTimeoutSeconds)(
          ServiceCall{cip::kResetService, cip::kIdentityClass, 1, std::nullopt, {type}});
      const bool again = answer.ok && LookForDevice(session.library(), device->address.view(), port,
                                                    kLookAgainSeconds, [&jobs] { return jobs.stopping(); });
      const std::u16string why = DecodeUtf8(AnswerReason(answer));
      return [&session, device, feedback, type, answer, again, why] {
        ResourceTextSource& texts = session.texts();
        const std::u16string_view name = device->product_name.view();
        if (!answer.ok)
          return feedback.show(WideString(texts.FormatText(kTextResetRefused, name, why)), true);
        feedback.show(
            WideString(again ? texts.FormatText(kTextResetAnswersAgain, name, static_cast<unsigned>(type))
                             : texts.FormatText(kTextResetNoAnswer, name, static_cast<unsigned>(type),
                                                static_cast<unsigned>(kLookAgainSeconds))),
            !again);
      };
    });
  });
  question->setWindowModality(Qt::WindowModal);
  question->open();
}

void StopDeviceActions(QWidget* owner) {
  // Each one's destructor tells its jobs to stop and waits for them.
  for (auto* dialog : owner->findChildren<AssignAddressesDialog*>(Qt::FindDirectChildrenOnly)) delete dialog;
  for (auto* dialog : owner->findChildren<HealthDialog*>(Qt::FindDirectChildrenOnly)) delete dialog;
  delete owner->findChild<QObject*>(QStringLiteral("deviceActionJobs"), Qt::FindDirectChildrenOnly);
}

}  // namespace quillmar
