// The pages of two galleries in a headless Chromium as a phone, a desktop screen and a HiDPI screen
// show them (see devices_test.sh, which makes the galleries). Prints what it checked; exits 1 with
// every fault found.
//
// Usage: node devices.mjs PROFILE_FOLDER BIG_GALLERY SMALL_GALLERY
//   BIG_GALLERY: 14 pictures (a01..a12 landscape 4:3, a13 and a14 portrait), 1024x768, thumbnails
//   160x120, 4 x 3 to a page; SMALL_GALLERY: 20 pictures, thumbnails 80x60, 4 x 4 to a page.
import { Browser } from "./devtools.mjs";
import { pathToFileURL } from "node:url";

const [profile, big, small] = process.argv.slice(2);
const faults = [];
let checks = 0;
function check(condition, what) {
    checks++;
    if (!condition)
        faults.push(what);
}

const views = [
    { name: "phone 390x844 at 3x", width: 390, height: 844, scale: 3, mobile: true },
    { name: "desktop 1366x650", width: 1366, height: 650, scale: 1, mobile: false },
    { name: "HiDPI 1366x650 at 2x", width: 1366, height: 650, scale: 2, mobile: false },
];

const url = (folder, page) => pathToFileURL(`${folder}/${page}`).href;

// What the page shows, in CSS pixels: the viewport, how far it scrolls, and each <img> as drawn
// (its picture inside the element's box: object-fit may letterbox it).
const layout = `(() => {
    const shown = (img) => {
        const box = img.getBoundingClientRect();
        const fit = Math.min(box.width / img.naturalWidth, box.height / img.naturalHeight);
        const width = img.naturalWidth * fit, height = img.naturalHeight * fit;
        const left = box.left + (box.width - width) / 2, top = box.top + (box.height - height) / 2;
        return { left, top, right: left + width, bottom: top + height, width, height,
                 natural: [img.naturalWidth, img.naturalHeight], lazy: img.loading === "lazy", src: img.src };
    };
    const root = document.documentElement;
    const bar = document.querySelector("nav");
    const barBox = bar ? bar.getBoundingClientRect() : null;
    return {
        viewport: [innerWidth, innerHeight], ratio: devicePixelRatio,
        scroll: [root.scrollWidth, root.scrollHeight],
        images: [...document.images].map(shown),
        bar: barBox && { top: barBox.top, bottom: barBox.bottom, left: barBox.left, right: barBox.right },
    };
})()`;

const loadedImages = `Promise.all([...document.images].map((img) => img.decode().catch(() => null)))`;

// Each <img>'s candidates, resolved: the 1x file, the 2x file where the page offers one, the one the
// browser chose, whether it may wait until it scrolls into view, the width the page gives it, and the
// pixel widths of the two files themselves (read through an image of their own, which the browser
// fetches anew: run this after the page's own requests are taken).
const candidates = `Promise.all([...document.images].map(async (img) => {
    const files = Object.fromEntries(img.srcset.split(",").filter((entry) => entry.trim()).map((entry) => {
        const [file, density] = entry.trim().split(/\\s+/);
        return [density, new URL(file, document.baseURI).href];
    }));
    const pixels = async (file) => {
        if (!file)
            return null;
        const probe = new Image();
        probe.src = file;
        await probe.decode();
        return probe.naturalWidth;
    };
    const one = files["1x"] ?? img.src, two = files["2x"] ?? null;
    return { one, two, chosen: img.currentSrc, lazy: img.loading === "lazy", width: Number(img.getAttribute("width")),
             pixels: [await pixels(one), await pixels(two)] };
}))`;

// The files of the screen's density are the ones fetched: at 2x (and 3x) the 2x thumbnails and
// picture where the page offers them, at 1x the 1x ones, never both; and a 2x file has 1.5 to 2 times
// the pixels of its 1x one (the source's own where it has less than twice). A lazy thumbnail still out of view may not be fetched at all.
// `page.requested` holds what the page asked for since it opened.
async function checkDensity(page, view, label) {
    const requested = new Set(page.requested);
    const images = await page.evaluate(candidates);
    let offered = 0;
    for (const image of images) {
        const wanted = view.scale >= 2 && image.two ? image.two : image.one;
        const other = wanted === image.one ? image.two : image.one;
        check(image.chosen === wanted, `${label}: shows ${image.chosen}, want ${wanted}`);
        check(requested.has(wanted) || image.lazy, `${label}: ${wanted} was not fetched`);
        check(!other || !requested.has(other), `${label}: ${other} was fetched as well as ${wanted}`);
        check(image.pixels[0] === image.width, `${label}: ${image.one} is ${image.pixels[0]} px wide, shown at ${image.width}`);
        if (image.two) {
            offered++;
            check(2 * image.pixels[1] >= 3 * image.width && image.pixels[1] <= 2 * image.width + 1,
                `${label}: the 2x ${image.two} is ${image.pixels[1]} px wide, shown at ${image.width}`);
        }
    }
    check(offered > 0, `${label}: no picture offers a 2x file`);
}

function distinct(values) {
    return [...new Set(values.map((value) => Math.round(value)))];
}

async function checkIndex(page, view, folder, thumbnailWidth, columns) {
    page.requested.length = 0;
    await page.open(url(folder, "index.html"));
    await page.evaluate(loadedImages);
    const seen = await page.evaluate(layout);
    const label = `${view.name}, ${folder.split("/").pop()}/index.html`;
    await checkDensity(page, view, label);
    check(seen.ratio === view.scale, `${label}: device pixel ratio ${seen.ratio}`);
    check(seen.scroll[0] <= seen.viewport[0], `${label}: scrolls sideways (${seen.scroll[0]} > ${seen.viewport[0]})`);
    const landscape = seen.images.filter((image) => image.natural[0] > image.natural[1]);
    check(landscape.length >= columns, `${label}: only ${landscape.length} landscape thumbnails`);
    for (const image of seen.images)
        check(image.left >= 0 && image.right <= seen.viewport[0] + 0.5,
            `${label}: a thumbnail out of the window sideways (${image.left}..${image.right})`);
    const firstRowTop = Math.min(...seen.images.map((image) => image.top));
    const firstRow = seen.images.filter((image) => Math.abs(image.top - firstRowTop) < 2);
    const widths = landscape.map((image) => image.width);
    if (view.mobile) {
        check(firstRow.length < columns && firstRow.length >= 1,
            `${label}: ${firstRow.length} columns on a phone (the gallery has ${columns})`);
        check(Math.min(...widths) >= 100, `${label}: thumbnails ${Math.min(...widths)} CSS px wide, want >= 100`);
    } else {
        check(firstRow.length === columns, `${label}: ${firstRow.length} columns, want ${columns}`);
        check(distinct(widths).length === 1 && distinct(widths)[0] === thumbnailWidth,
            `${label}: thumbnails ${distinct(widths)} CSS px wide, want ${thumbnailWidth}`);
        // The grid centred: as much room left of its first column as right of its last.
        const left = Math.min(...firstRow.map((image) => image.left));
        const right = seen.viewport[0] - Math.max(...firstRow.map((image) => image.right));
        check(Math.abs(left - right) <= 1, `${label}: the grid is not centred (${left} left, ${right} right)`);
    }
    return seen;
}

// The whole picture and the navigation bar in the window, without scrolling, the picture's ratio kept.
async function checkPicturePage(page, view, folder, name, position) {
    page.requested.length = 0;
    await page.open(url(folder, `pictures/${name}.html`));
    await page.evaluate(loadedImages);
    const seen = await page.evaluate(layout);
    const label = `${view.name}, pictures/${name}.html`;
    await checkDensity(page, view, label);
    const [width, height] = seen.viewport;
    check(seen.scroll[0] <= width && seen.scroll[1] <= height,
        `${label}: the page scrolls (${seen.scroll} in a ${seen.viewport} window)`);
    check(seen.images.length === 1, `${label}: ${seen.images.length} pictures`);
    const picture = seen.images[0];
    check(picture.left >= 0 && picture.top >= 0 && picture.right <= width + 0.5 && picture.bottom <= height + 0.5,
        `${label}: the picture is not all in the window (${JSON.stringify(picture)})`);
    check(picture.width > 0.6 * Math.min(width, picture.natural[0]) || picture.height > 0.6 * Math.min(height, picture.natural[1]),
        `${label}: the picture is shown small (${picture.width} x ${picture.height})`);
    check(seen.bar && seen.bar.top >= 0 && seen.bar.bottom <= height && seen.bar.right <= width,
        `${label}: the navigation bar is not in the window (${JSON.stringify(seen.bar)})`);
    check(seen.bar && (seen.bar.bottom <= picture.top || seen.bar.top >= picture.bottom),
        `${label}: the navigation bar covers the picture`);
    // The bar's position as a visitor sees and hears it: the page's own number, the count after it
    // from the style sheet.
    const shown = await page.renderedText(".position");
    check(shown === position, `${label}: position "${shown}", want "${position}"`);
    if (folder === big && name !== "a13") {  // a13 has no description; a03 has one
        const below = await page.evaluate(`[".about", ".original"].map((selector) => {
            const box = document.querySelector(selector)?.getBoundingClientRect();
            return box ? [box.top, box.bottom] : null; })`);
        for (const [index, box] of below.entries())
            check(box && box[0] >= picture.bottom - 0.5 && box[1] <= height + 0.5,
                `${label}: the ${index ? "original's link" : "description"} is not under the picture in the window`);
    }
}

async function checkKeys(page, folder) {
    const here = () => page.evaluate("location.href");
    const press = async (key) => {
        try {
            await page.press(key);
        } catch (error) {
            faults.push(`${key} on ${await here()} led nowhere (${error.message})`);
        }
    };
    await page.open(url(folder, "pictures/a03.html"));
    await press("ArrowRight");
    check(await here() === url(folder, "pictures/a04.html"), `ArrowRight on a03 led to ${await here()}`);
    await press("ArrowLeft");
    check(await here() === url(folder, "pictures/a03.html"), `ArrowLeft on a04 led to ${await here()}`);
    await press("Escape");
    check(await here() === url(folder, "index.html"), `Escape on a03 led to ${await here()}`);
    await press("ArrowRight");
    check(await here() === url(folder, "index-2.html"), `ArrowRight on index.html led to ${await here()}`);
    await page.open(url(folder, "pictures/a14.html"));
    await press("Escape");
    check(await here() === url(folder, "index-2.html"), `Escape on a14 led to ${await here()}`);
}

const browser = await Browser.start(profile);
try {
    const page = await browser.newPage();
    for (const view of views) {
        await page.view(view);
        await checkIndex(page, view, big, 160, 4);
        const smallIndex = await checkIndex(page, view, small, 80, 4);
        if (view.scale === 1)
            check(smallIndex.images.filter((image) => image.lazy).length === 8,
                `${view.name}: ${smallIndex.images.filter((image) => image.lazy).length} of 16 thumbnails load lazily, want 8`);
        await checkPicturePage(page, view, big, "a03", "3 / 14");
        await checkPicturePage(page, view, big, "a13", "13 / 14");
    }
    // The next picture is fetched ahead once the page is loaded, as the next page will show it on
    // this screen: the 2x file at 2x and 3x, the 1x file at 1x, never both.
    for (const view of views) {
        await page.view(view);
        await page.open(url(big, "pictures/a06.html"));
        const [next] = await page.evaluate(candidates);
        const wanted = view.scale >= 2 ? next.two : next.one;
        const other = wanted === next.one ? next.two : next.one;
        page.requested.length = 0;
        await page.open(url(big, "pictures/a05.html"));
        let fetched = false;
        for (let round = 0; round < 200 && !fetched; round++) {
            fetched = page.requested.includes(wanted);
            if (!fetched)
                await new Promise((resolve) => setTimeout(resolve, 50));
        }
        check(fetched, `${view.name}: a05 did not fetch ${wanted} ahead`);
        check(!page.requested.includes(other), `${view.name}: a05 fetched ${other} ahead as well`);
    }
    await page.view(views[1]);
    await checkKeys(page, big);
} catch (error) {
    faults.push(error.message);
} finally {
    await browser.close();
}

if (faults.length) {
    for (const fault of faults)
        console.error(`FAIL: ${fault}`);
    process.exit(1);
}
console.log(`pages on three screens: ok (${checks} checks)`);
