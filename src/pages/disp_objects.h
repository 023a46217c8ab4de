// Page objects: what one page puts into the skeleton (title, body, start-up code, script and style
// sheet links). The login page and the four module pages.
#pragma once

#include <string>
#include <vector>

namespace temberlo {

class TBaseDispObject {
 public:
  TBaseDispObject() = default;
  virtual ~TBaseDispObject() = default;
  TBaseDispObject(const TBaseDispObject&) = delete;
  TBaseDispObject& operator=(const TBaseDispObject&) = delete;

  void AddRqScript(const std::string& Script) { FReqScripts.push_back(Script); }
  void AddRqStyles(const std::string& Style) { FReqStyles.push_back(Style); }

  // One link element (CR LF after each) per style sheet, in the order added.
  virtual std::string GetReqStyles() const;
  // One script element (CR LF after each) per script file, in the order added.
  virtual std::string GetReqScripts() const;
  // The page's own start-up code, run last when the document is ready.
  virtual std::string GetDocReady() const { return {}; }
  virtual std::string GetBody() const = 0;
  virtual std::string GetTitle() const = 0;

 private:
  std::vector<std::string> FReqScripts;
  std::vector<std::string> FReqStyles;
};

class TAuthPage final : public TBaseDispObject {
 public:
  std::string GetBody() const override;
  std::string GetTitle() const override { return "Authorization"; }
};

class THomePage final : public TBaseDispObject {
 public:
  THomePage();
  std::string GetDocReady() const override;
  std::string GetBody() const override;
  std::string GetTitle() const override { return "HOME"; }
};

class TFileMan final : public TBaseDispObject {
 public:
  TFileMan();
  std::string GetDocReady() const override;
  std::string GetBody() const override;
  std::string GetTitle() const override { return "File Manager"; }
};

class TPresentPage final : public TBaseDispObject {
 public:
  TPresentPage();
  std::string GetDocReady() const override;
  std::string GetBody() const override;
  std::string GetTitle() const override { return "Present"; }
};

class TSettingsPage final : public TBaseDispObject {
 public:
  TSettingsPage();
  std::string GetDocReady() const override;
  std::string GetBody() const override;
  std::string GetTitle() const override { return "Settings"; }
};

}  // namespace temberlo
