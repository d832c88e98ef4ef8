#include "app/operations.h"

namespace ledgora::app {

using bridge::Method;
using bridge::NullWhenEmpty;

bridge::Table BuildOperations(const App& app, const Services& s) {
  bridge::Table t;
  auto add = [&t](bridge::Operation op, const char* path) { t.Add(path, std::move(op)); };
#define OP(path, ...) add(Method(path, __VA_ARGS__), path)

  OP("main.App.GetAppInfo", &app, &App::GetAppInfo);
  OP("main.App.ReadLogTail", &app, &App::ReadLogTail);
  OP("main.App.PickBackupFolder", &app, &App::PickBackupFolder);
  OP("main.App.PickLogoImage", &app, &App::PickLogoImage);
  OP("main.App.PickRestoreFile", &app, &App::PickRestoreFile);
  OP("main.App.SaveCSV", &app, &App::SaveCSV);
  OP("main.App.OpenURL", &app, &App::OpenURL);
  OP("main.App.Quit", &app, &App::Quit);

  OP("activity.Service.List", &s.activity, &activity::Service::List, NullWhenEmpty{});

  OP("settings.Service.Get", &s.settings, &settings::Service::Get);
  OP("settings.Service.GetMany", &s.settings, &settings::Service::GetMany);
  OP("settings.Service.Set", &s.settings, &settings::Service::Set);
  OP("settings.Service.SetMany", &s.settings, &settings::Service::SetMany);
  OP("settings.Service.GetCompany", &s.settings, &settings::Service::GetCompany);
  OP("settings.Service.SaveCompany", &s.settings, &settings::Service::SaveCompany);
  OP("settings.Service.GetRegional", &s.settings, &settings::Service::GetRegional);
  OP("settings.Service.SaveRegional", &s.settings, &settings::Service::SaveRegional);
  OP("settings.Service.GetInvoiceNumberConfig", &s.settings, &settings::Service::GetInvoiceNumberConfig);
  OP("settings.Service.SaveInvoiceNumberConfig", &s.settings, &settings::Service::SaveInvoiceNumberConfig);
  OP("settings.Service.GetBrand", &s.settings, &settings::Service::GetBrand);
  OP("settings.Service.SaveBrand", &s.settings, &settings::Service::SaveBrand);
  OP("settings.Service.GetUpdateSettings", &s.settings, &settings::Service::GetUpdateSettings);
  OP("settings.Service.SaveUpdateSettings", &s.settings, &settings::Service::SaveUpdateSettings);
  OP("settings.Service.InvoiceReadiness", &s.settings, &settings::Service::InvoiceReadiness);
  OP("settings.Service.OnboardingRequired", &s.settings, &settings::Service::OnboardingRequired);
  OP("settings.Service.MarkOnboardingComplete", &s.settings, &settings::Service::MarkOnboardingComplete);

#undef OP
  return t;
}

}  // namespace ledgora::app
