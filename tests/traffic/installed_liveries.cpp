// The installed liveries of the traffic tests: generic liveries of the types the tests fly, read from a
// livery cache once per test program, as a start-up without a rescan reads them.
#include <filesystem>

#include <gtest/gtest.h>

#include "core/download/download.h"
#include "liveries/services.h"
#include "support/livery_cache_text.h"
#include "support/sample_dbase.h"
#include "support/temp_dir.h"

namespace orv::test {
namespace {

const std::string kCache = liveryCacheText(R"(<liveries>
	<liv airl="ZZZ" type="A320" title="Velmora A320 House" />
	<liv airl="ZZZ" type="A320" title="Velmora A320 Second" />
	<liv airl="ZZZ" type="A321" title="Velmora A321 House" />
	<liv airl="ZZZ" type="B738" title="FSLTL_B738 Velmora House" />
	<liv airl="ZZZ" type="B77W" title="Velmora B77W House" />
	<liv airl="ZZZ" type="C172" title="Velmora C172 House" />
	<liv airl="ZZZ" type="CRJ9" title="Velmora CRJ9 House" />
	<liv airl="ZZZ" type="E190" title="Velmora E190 House" />
	<liv airl="ZZZ" type="EC35" title="Velmora EC35 House" />
	<liv airl="ZZZ" type="PC12" title="Velmora PC12 House" />
</liveries>
)");

class InstalledLiveries : public ::testing::Environment {
  public:
    void SetUp() override {
        gf_readDbaseFile(sampleDbaseXml());
        const TempWorkDir work;
        std::filesystem::create_directories("output");
        writeFile("output/LiveriesScanned.xml", kCache);
        std::filesystem::create_directories("site");  // no registration-code package: none is used
        gf_useDownloadSiteFolder(std::filesystem::current_path() / "site");
        gf_liveriesScan(false);
        gf_resetDownloadSiteForTests();
    }
};

[[maybe_unused]] const ::testing::Environment* const g_installedLiveries =
    ::testing::AddGlobalTestEnvironment(new InstalledLiveries);

}  // namespace
}  // namespace orv::test
