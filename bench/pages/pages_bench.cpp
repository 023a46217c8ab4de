// Throughput of the page substitution chain (page variables, then language strings, into memory) and of
// whole-page delivery for a logged-in session.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "base/request.h"
#include "pages/page_delivery.h"
#include "pages/processing_stream.h"

namespace temberlo {
namespace {

// About 64 KB of markup like the module pages: tags every few bytes, a language placeholder in most
// rows and a page variable now and then.
std::string MakeTemplate() {
  const std::string row =
      "<tr class=\"row\"><td class=\"name\"><?filename?></td><td><span class=\"v\">12 345</span></td>"
      "<td><button class=\"present\"><?present?></button></td><td><%user%></td></tr>\r\n";
  std::string text = "<html><head><title><%title%></title></head><body><div class=\"module\">\r\n";
  while (text.size() < 64 * 1024 - 64) text += row;
  text += "</div></body></html>\r\n";
  return text;
}

class BenchPage final : public TBaseDispObject {
 public:
  std::string GetBody() const override { return "<p><?home?></p>"; }
  std::string GetTitle() const override { return "HOME"; }
};

void BM_SubstitutionChain(benchmark::State& state) {
  const std::string tmpl = MakeTemplate();
  RequestInfo request;
  request.session = std::make_shared<Session>("bench");
  request.session->Set("UserName", "alice");
  request.session->Set("lang", "deu");
  for (auto _ : state) {
    TprocessingStream chain(std::make_unique<BenchPage>(), "deu", request,
                            TPageSettings{.ServerVersion = "1.0.1.96"});
    chain.Write(tmpl);
    benchmark::DoNotOptimize(chain.Output().Bytes().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(tmpl.size()));
}
BENCHMARK(BM_SubstitutionChain);

void BM_GivePageLoggedIn(benchmark::State& state) {
  RequestInfo request;
  request.path = "/";
  request.session = std::make_shared<Session>("bench");
  request.session->Set("UserName", "alice");
  request.session->Set("Password", "pw");
  request.session->Set("lang", "rus");
  const PageContext context{.authenticate = [] { return true; }, .server_version = "1.0.1.96"};
  std::size_t bytes = 0;
  for (auto _ : state) {
    const PageResult page = GivePage(request, context);
    bytes += page.body.size();
    benchmark::DoNotOptimize(page.body.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_GivePageLoggedIn);

}  // namespace
}  // namespace temberlo

BENCHMARK_MAIN();
