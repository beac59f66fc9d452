#!/usr/bin/python3
"""Drives the web catalogue in a real browser (Debian's chromium through chromium-driver).

Run by test_opac_browser with one argument, a JSON object: the addresses of the catalogue
and of a kiosk, the keys of the sample titles and copies, and optionally a folder for
screenshots. Asks the test for a loan at the desk by printing "LEND" and reading a line."""
import json
import os
import sys
import time

from selenium import webdriver
from selenium.common.exceptions import NoAlertPresentException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support import expected_conditions as EC
from selenium.webdriver.support.ui import WebDriverWait

cfg = json.loads(sys.argv[1])
base = cfg["base"]
kiosk = cfg["kiosk"]


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def check(condition, message):
    if not condition:
        fail(message)


def ask_desk(what):
    print(what, flush=True)
    answer = sys.stdin.readline().strip()
    check(answer == "OK", "the desk answered " + repr(answer))


options = webdriver.ChromeOptions()
options.binary_location = cfg.get("chromium", "/usr/bin/chromium")
for arg in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--disable-gpu",
            "--lang=zh-CN", "--window-size=1280,900", "--no-first-run", "--disable-extensions"):
    options.add_argument(arg)
driver = webdriver.Chrome(service=Service(cfg.get("chromedriver", "/usr/bin/chromedriver")), options=options)
driver.set_page_load_timeout(30)
wait = WebDriverWait(driver, 15)


def search(words, at=None):
    driver.get(at or base + "/")
    box = driver.find_element(By.ID, "q")
    box.clear()
    box.send_keys(words)
    box.send_keys(Keys.ENTER)
    wait.until(lambda d: "/search" in d.current_url)
    return [e.text for e in driver.find_elements(By.CSS_SELECTOR, ".titles .name")]


def copy_states():
    rows = driver.find_elements(By.CSS_SELECTOR, "#copies tbody tr")
    return {r.find_elements(By.TAG_NAME, "td")[0].text: r.find_elements(By.TAG_NAME, "td")[4].text for r in rows}


def no_alert():
    try:
        driver.switch_to.alert
        return False
    except NoAlertPresentException:
        return True


try:
    # The start page: the library's name in the title, the search box.
    driver.get(base + "/")
    check(cfg["library"] in driver.title, "title: " + driver.title)

    # Searches by words, by an ISBN-10 of a title stored as ISBN-13, by pinyin initials.
    check(search("红楼") == ["红楼梦"], "search by words")
    check(search("7-02-000894-X") == ["三国演义"], "search by ISBN-10")
    check(search("sgyy") == ["三国演义"], "search by computed pinyin initials")
    check(search("hlm") == ["红楼梦"], "search by stored pinyin initials")
    summary = driver.find_element(By.ID, "summary").text
    check("共找到 1 种书刊" in summary, "summary: " + summary)

    # A title of markup is shown as text and runs nothing.
    names = search("<script>")
    check(names == [cfg["markupName"]], "markup title: %r" % names)
    check(no_alert(), "an alert opened on the results")
    driver.find_element(By.CSS_SELECTOR, ".titles .name").click()
    wait.until(lambda d: "/title" in d.current_url)
    check(driver.find_element(By.ID, "title").text == cfg["markupName"], "markup title page")
    check(no_alert(), "an alert opened on the title page")

    # The title's copies before and after a loan at the desk.
    driver.get(base + "/title?id=%d" % cfg["dream"])
    states = copy_states()
    check(states.get("B0001") == "可借", "before the loan: %r" % states)
    ask_desk("LEND")
    driver.refresh()
    states = copy_states()
    check(states.get("B0001") == "借出，应还 " + cfg["due"], "after the loan: %r" % states)
    check(states.get("B0002") == "可借", "the other copy: %r" % states)

    # The reader logs in, sees the loan, renews once, and is refused at the limit.
    driver.get(base + "/reader")
    wait.until(lambda d: d.current_url.endswith("/login"))
    driver.find_element(By.ID, "card").send_keys("R001")
    driver.find_element(By.ID, "password").send_keys("000000" + Keys.ENTER)
    wait.until(lambda d: d.find_elements(By.ID, "error"))
    check("证卡编码或密码不正确" in driver.find_element(By.ID, "error").text, "wrong password")
    driver.find_element(By.ID, "password").send_keys("061234" + Keys.ENTER)
    wait.until(lambda d: d.current_url.endswith("/reader"))
    loans = driver.find_element(By.ID, "loans").text
    check("红楼梦" in loans and cfg["due"] in loans, "loans list: " + loans)
    driver.find_element(By.CSS_SELECTOR, "button.renew[data-barcode='B0001']").click()
    wait.until(lambda d: d.find_elements(By.ID, "notice"))
    check(driver.find_element(By.ID, "notice").text == "续借成功。", "first renewal")
    check(cfg["renewedDue"] in driver.find_element(By.ID, "loans").text, "due after renewal")
    old = driver.find_element(By.ID, "notice")
    driver.find_element(By.CSS_SELECTOR, "button.renew[data-barcode='B0001']").click()
    wait.until(EC.staleness_of(old))
    notice = driver.find_element(By.ID, "notice")
    check(notice.text == cfg["limitText"], "second renewal: " + notice.text)
    check("error" in notice.get_attribute("class"), "the refusal is shown as one")

    shots = cfg.get("shots")
    if shots:
        os.makedirs(shots, exist_ok=True)
        for width, name in ((1280, "desktop"), (390, "phone")):
            driver.set_window_size(width, 900)
            for page, address in (("reader", base + "/reader"), ("start", base + "/"),
                                  ("results", base + "/search?q=%E5%B0%8F%E8%AF%B4"),
                                  ("title", base + "/title?id=%d" % cfg["dream"])):
                driver.get(address)
                height = driver.execute_script("return document.documentElement.scrollHeight")
                driver.set_window_size(width, max(900, min(height + 120, 2400)))
                driver.save_screenshot(os.path.join(shots, "opac-%s-%s.png" % (page, name)))
                driver.set_window_size(width, 900)
        driver.set_window_size(1280, 900)

    # The kiosk: no login, and back to an empty start page after the idle time.
    search("红楼", kiosk + "/")
    check("kiosk" in driver.find_element(By.TAG_NAME, "body").get_attribute("class"), "kiosk page")
    check(not driver.find_elements(By.CSS_SELECTOR, "a[href='/reader']"), "login offered on the kiosk")
    WebDriverWait(driver, 20).until(lambda d: d.current_url.rstrip("/") == kiosk.rstrip("/"))
    check(driver.find_element(By.ID, "q").get_attribute("value") == "", "the kiosk box is not empty")
    print("DONE", flush=True)
finally:
    driver.quit()
