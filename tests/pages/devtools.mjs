// A small client of Chromium's DevTools protocol over --remote-debugging-pipe: the browser reads
// commands from its descriptor 3 and writes answers and events to its descriptor 4, each message a
// JSON text ended by a NUL byte. No package is needed beyond Node itself.
//
//   const browser = await Browser.start(profileFolder);
//   const page = await browser.newPage();
//   await page.view({width: 390, height: 844, scale: 3, mobile: true});
//   await page.open("file:///...");              // resolves once the page has loaded
//   const value = await page.evaluate("document.title");
//   const shown = await page.renderedText(".position");  // "3 / 12", the style sheet's part too
//   await page.press("ArrowRight");              // resolves once the page it leads to has loaded
//   await browser.close();
//
// Every wait is for an answer or an event; a browser that never sends it fails the wait after
// `patience` milliseconds (a guard against a hung browser, not a measure of speed).
import { spawn } from "node:child_process";

const patience = 60000;

const keyCodes = { ArrowLeft: 37, ArrowRight: 39, Escape: 27 };

export class Browser {
    static async start(profile) {
        const args = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
            "--disable-component-update", "--disable-sync", "--hide-scrollbars", "--remote-debugging-pipe",
            `--user-data-dir=${profile}`, "about:blank"];
        if (process.getuid && process.getuid() === 0)
            args.unshift("--no-sandbox");
        const child = spawn("chromium", args, { stdio: ["ignore", "ignore", "ignore", "pipe", "pipe"] });
        const browser = new Browser(child);
        await browser.send("Target.setDiscoverTargets", { discover: true });
        return browser;
    }

    constructor(child) {
        this.child = child;
        this.nextId = 1;
        this.pending = new Map();
        this.listeners = [];
        this.exited = new Promise((resolve) => child.on("exit", resolve));
        child.on("exit", (code) => {
            for (const { reject } of this.pending.values())
                reject(new Error(`the browser ended (${code}) before it answered`));
            this.pending.clear();
        });
        let buffer = Buffer.alloc(0);
        child.stdio[4].on("data", (data) => {
            buffer = Buffer.concat([buffer, data]);
            for (let end = buffer.indexOf(0); end >= 0; end = buffer.indexOf(0)) {
                this.receive(JSON.parse(buffer.subarray(0, end).toString("utf8")));
                buffer = buffer.subarray(end + 1);
            }
        });
    }

    receive(message) {
        if (message.id !== undefined) {
            const waiting = this.pending.get(message.id);
            this.pending.delete(message.id);
            if (!waiting)
                return;
            if (message.error)
                waiting.reject(new Error(`${waiting.method}: ${message.error.message}`));
            else
                waiting.resolve(message.result);
            return;
        }
        for (const listener of [...this.listeners])
            listener(message);
    }

    send(method, params = {}, sessionId = undefined) {
        const id = this.nextId++;
        const message = { id, method, params };
        if (sessionId)
            message.sessionId = sessionId;
        return new Promise((resolve, reject) => {
            this.pending.set(id, { resolve, reject, method });
            this.child.stdio[3].write(JSON.stringify(message) + "\0");
        });
    }

    // Resolves with the first event for which test(event) is true.
    waitFor(test, what) {
        return new Promise((resolve, reject) => {
            const timer = setTimeout(() => {
                this.listeners = this.listeners.filter((other) => other !== listener);
                reject(new Error(`no ${what} within ${patience / 1000} s`));
            }, patience);
            const listener = (event) => {
                if (!test(event))
                    return;
                clearTimeout(timer);
                this.listeners = this.listeners.filter((other) => other !== listener);
                resolve(event);
            };
            this.listeners.push(listener);
        });
    }

    on(listener) {
        this.listeners.push(listener);
    }

    async newPage() {
        const { targetId } = await this.send("Target.createTarget", { url: "about:blank" });
        const { sessionId } = await this.send("Target.attachToTarget", { targetId, flatten: true });
        const page = new Page(this, sessionId);
        await page.send("Page.enable");
        await page.send("Runtime.enable");
        await page.send("Network.enable");
        // Every file a page shows is asked for again, so what it requested is what it chose.
        await page.send("Network.setCacheDisabled", { cacheDisabled: true });
        return page;
    }

    async close() {
        try {
            await this.send("Browser.close");
        } catch {
            // It may end before it answers.
        }
        let timer;
        const hung = new Promise((resolve) => { timer = setTimeout(resolve, patience, "hung"); });
        const ended = await Promise.race([this.exited, hung]);
        clearTimeout(timer);
        if (ended === "hung")
            this.child.kill("SIGKILL");
    }
}

export class Page {
    constructor(browser, sessionId) {
        this.browser = browser;
        this.sessionId = sessionId;
        this.requested = [];
        browser.on((event) => {
            if (event.sessionId === sessionId && event.method === "Network.requestWillBeSent")
                this.requested.push(event.params.request.url);
        });
    }

    send(method, params = {}) {
        return this.browser.send(method, params, this.sessionId);
    }

    loaded() {
        return this.browser.waitFor(
            (event) => event.sessionId === this.sessionId && event.method === "Page.loadEventFired", "page load");
    }

    async view({ width, height, scale = 1, mobile = false }) {
        await this.send("Emulation.setDeviceMetricsOverride", { width, height, deviceScaleFactor: scale, mobile });
        await this.send("Emulation.setTouchEmulationEnabled", { enabled: mobile });
    }

    async open(url) {
        const loaded = this.loaded();
        const { errorText } = await this.send("Page.navigate", { url });
        if (errorText)
            throw new Error(`${url}: ${errorText}`);
        await loaded;
    }

    async evaluate(expression) {
        const { result, exceptionDetails } = await this.send("Runtime.evaluate", {
            expression, returnByValue: true, awaitPromise: true });
        if (exceptionDetails)
            throw new Error(`${expression}: ${exceptionDetails.exception?.description ?? exceptionDetails.text}`);
        return result.value;
    }

    // The text of the first element the selector finds as the browser renders it and gives it to a
    // screen reader: the text pieces of the element's accessibility subtree in order, generated
    // content (::before, ::after) included. Null where no element matches.
    async renderedText(selector) {
        await this.send("DOM.enable");
        await this.send("Accessibility.enable");
        const { root } = await this.send("DOM.getDocument", { depth: 0 });
        const { nodeId } = await this.send("DOM.querySelector", { nodeId: root.nodeId, selector });
        if (!nodeId)
            return null;
        const { nodes } = await this.send("Accessibility.getPartialAXTree", { nodeId, fetchRelatives: false });
        const pieces = [];
        const walk = async (node, depth) => {
            if (node.role?.value === "StaticText") {
                pieces.push(node.name?.value ?? "");
                return;
            }
            if (depth > 20)
                return;
            const { nodes: children } = await this.send("Accessibility.getChildAXNodes", { id: node.nodeId });
            // The answer may hold deeper nodes too: only the node's own children, in its order.
            for (const id of node.childIds ?? []) {
                const child = children.find((other) => other.nodeId === id);
                if (child)
                    await walk(child, depth + 1);
            }
        };
        await walk(nodes[0], 0);  // the element's own node comes first
        return pieces.join("");
    }

    // A key pressed and released, as a keyboard gives it; resolves once the page it leads to has
    // loaded.
    async press(key) {
        const loaded = this.loaded();
        const code = keyCodes[key];
        for (const type of ["keyDown", "keyUp"])
            await this.send("Input.dispatchKeyEvent", { type, key, code: key, windowsVirtualKeyCode: code,
                nativeVirtualKeyCode: code });
        await loaded;
    }
}
